// The last step of a read: layouts tied to their blocks, entities moved into their layouts,
// handles given to the entities that had none (and to block references that repeat one), lookup
// indexes built.
#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "cad_engine/dxf/doc_casefold.h"
#include "cad_engine/dxf/expand.h"
#include "cad_engine/dxf/parse_context.h"

namespace velkora::dxf {

namespace {

bool same_name(std::string_view a, std::string_view b) { return fold_key(a) == fold_key(b); }

std::string numbered(std::string_view prefix, int n) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(prefix) + std::string(buf, r.ptr);
}

bool is_paper_block(std::string_view name) {
  return fold_key(name.substr(0, std::min<std::size_t>(name.size(), 12))) == "*paper_space";
}

void build_layouts(ParseContext& ctx) {
  Document& doc = ctx.doc;
  Layout& model = doc.layouts.front();
  std::vector<Layout> papers;
  for (Layout& lo : ctx.layout_objects) {
    const BlockRecord* rec = nullptr;
    for (const auto& r : doc.block_records) {
      if (!lo.block_record_handle.empty() && same_name(r.handle, lo.block_record_handle)) {
        rec = &r;
        break;
      }
    }
    if (rec && same_name(rec->name, "*Model_Space")) {
      if (!lo.name.empty()) model.name = lo.name;
      model.handle = lo.handle;
      model.block_record_handle = lo.block_record_handle;
      continue;
    }
    if (!rec) {
      // A layout whose block record is gone (or a writer that makes none) has no entities of
      // its own; it keeps its tab, and the model layout its name.
      if (same_name(lo.name, "Model")) {
        model.handle = lo.handle;
        continue;
      }
      ctx.log.fix("layout \"" + lo.name + "\" has no block record");
      if (lo.name.empty()) continue;
    } else {
      lo.block_name = rec->name;
    }
    const bool duplicate = std::any_of(papers.begin(), papers.end(),
                                       [&](const Layout& p) { return same_name(p.name, lo.name); });
    if (duplicate || lo.name.empty()) continue;
    lo.is_model = false;
    papers.push_back(std::move(lo));
  }
  if (papers.empty()) {
    // Files without LAYOUT objects: one paper layout per paper-space block record, or the one
    // paper space of an R12 drawing.
    int n = 0;
    for (const auto& r : doc.block_records) {
      if (!is_paper_block(r.name)) continue;
      Layout p;
      p.name = numbered("Layout", ++n);
      p.block_name = r.name;
      p.block_record_handle = r.handle;
      p.tab_order = n;
      papers.push_back(std::move(p));
    }
    if (papers.empty()) {
      Layout p;
      p.name = "Layout1";
      p.block_name = "*Paper_Space";
      p.tab_order = 1;
      papers.push_back(std::move(p));
    }
  }
  std::stable_sort(papers.begin(), papers.end(),
                   [](const Layout& a, const Layout& b) { return a.tab_order < b.tab_order; });
  for (auto& p : papers) doc.layouts.push_back(std::move(p));
}

// Moves the entities of layout blocks and of the ENTITIES section into the layouts.
void fill_layouts(ParseContext& ctx) {
  Document& doc = ctx.doc;
  for (Block& b : doc.blocks) {
    if (b.entities.empty()) continue;
    for (Layout& l : doc.layouts) {
      if (!l.block_name.empty() && same_name(l.block_name, b.name)) {
        l.entities = std::move(b.entities);
        b.entities.clear();
        break;
      }
    }
  }
  // The active paper layout is the one of block *Paper_Space; files that name none use the
  // first paper layout.
  Layout* paper = nullptr;
  for (Layout& l : doc.layouts) {
    if (!l.is_model && same_name(l.block_name, "*Paper_Space")) {
      paper = &l;
      break;
    }
  }
  if (!paper) {
    for (Layout& l : doc.layouts) {
      if (!l.is_model) {
        paper = &l;
        break;
      }
    }
  }
  std::vector<Entity>& all = ctx.section_entities;
  const bool any_paper = std::any_of(all.begin(), all.end(), [](const Entity& e) { return e.paperspace; });
  Layout& model = doc.layouts.front();
  if (!any_paper && model.entities.empty()) {
    model.entities = std::move(all);  // the usual case: no copy at all
  } else {
    // Compact model-space entities in place, paper-space ones out, keeping stored order.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].paperspace && paper) {
        paper->entities.push_back(std::move(all[i]));
      } else {
        if (keep != i) all[keep] = std::move(all[i]);
        ++keep;
      }
    }
    all.resize(keep);
    if (model.entities.empty()) {
      model.entities = std::move(all);
    } else {
      model.entities.insert(model.entities.end(), std::make_move_iterator(all.begin()),
                            std::make_move_iterator(all.end()));
    }
  }
  all = {};
}

// Entities read without a handle carry a pending mark with their number in file order; they
// get handles counting up from above both $HANDSEED and the highest handle in the file, so the
// same file always gives the same handles.
void assign_pending_handles(ParseContext& ctx) {
  if (ctx.pending_count == 0) return;
  std::vector<std::pair<std::uint64_t, std::string*>> pending;
  pending.reserve(static_cast<std::size_t>(ctx.pending_count));
  auto visit = [&](std::string& h) {
    if (h.empty() || h.front() != kPendingHandleMark) return;
    std::uint64_t n = 0;
    std::from_chars(h.data() + 1, h.data() + h.size(), n);
    pending.emplace_back(n, &h);
  };
  auto visit_list = [&](std::vector<Entity>& list) {
    for (Entity& e : list) {
      visit(e.handle);
      if (auto* ins = e.as<InsertData>()) {
        for (Entity& a : ins->attribs) visit(a.handle);
        visit(ins->seqend_handle);
      } else if (auto* pl = e.as<PolylineData>()) {
        for (auto& v : pl->vertices) visit(v.handle);
        visit(pl->seqend_handle);
      }
    }
  };
  for (Layout& l : ctx.doc.layouts) visit_list(l.entities);
  for (Block& b : ctx.doc.blocks) visit_list(b.entities);
  std::sort(pending.begin(), pending.end());
  std::uint64_t next = ctx.max_handle + 1;
  for (auto& [n, h] : pending) *h = handle_text(next++);
}

// Whether the entity's handle becomes the identity of the geometry it produces: the producers
// of tagged segments (block references and the annotation entities that are expanded as a whole).
bool names_its_geometry(EntityKind kind) { return kind == EntityKind::Insert || is_expandable_annotation(kind); }

// A damaged drawing may give several top-level block references (or annotations) one handle.
// Everything downstream knows a reference by its handle, so they would collapse into one: each
// repeat gets a handle of its own, counting up from above every handle the file uses and those
// the pending ones took, in layout and file order. The first one keeps the handle it was saved
// with. (The recovering read has re-assigned repeated handles already; nothing repeats then.)
void assign_repeated_producer_handles(ParseContext& ctx) {
  std::unordered_set<std::uint64_t> seen;
  std::vector<std::string*> repeats;
  for (Layout& l : ctx.doc.layouts)
    for (Entity& e : l.entities) {
      if (!names_its_geometry(e.kind)) continue;
      const std::uint64_t v = parse_handle(e.handle);
      if (v == 0) continue;
      if (!seen.insert(v).second) repeats.push_back(&e.handle);
    }
  if (repeats.empty()) return;
  std::uint64_t next = ctx.max_handle + ctx.pending_count + 1;
  for (std::string* h : repeats) *h = handle_text(next++);
}

}  // namespace

void assemble_document(ParseContext& ctx) {
  build_layouts(ctx);
  fill_layouts(ctx);
  // Block lists grew by doubling; thousands of small dimension blocks add up.
  for (Block& b : ctx.doc.blocks) b.entities.shrink_to_fit();
  assign_pending_handles(ctx);
  assign_repeated_producer_handles(ctx);
  ctx.doc.build_indexes();
}

}  // namespace velkora::dxf
