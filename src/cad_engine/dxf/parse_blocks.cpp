// ENTITIES and BLOCKS sections: runs of entities. POLYLINE owns the VERTEX records after it and
// INSERT the ATTRIB records, each run closed by SEQEND.
#include "cad_engine/dxf/parse_context.h"

namespace velkora::dxf {

namespace {

bool ends_section(std::string_view name) { return name == "ENDSEC" || name == "SECTION" || name == "EOF"; }

// The handle of a SEQEND record, which has no other data the program keeps.
std::string seqend_handle(ParseContext& ctx, std::size_t line, TagSpan rec) {
  std::string_view h;
  for (const Tag& t : rec) {
    if (t.code == 5) {
      h = t.value;
      break;
    }
  }
  return ctx.entity_handle(h, "SEQEND", line);
}

// Takes the records that belong to the polyline and hands back the first tag that does not, so the
// section loop sees it. A tag with a code other than 0 gets an empty name, matches neither record
// and is handed back too.
void read_vertices(ParseContext& ctx, PolylineData& pl) {
  Tag t;
  while (ctx.tags.next(t)) {
    const std::string_view name = t.code == 0 ? trim_view(t.value) : std::string_view();
    if (name == "VERTEX") {
      const std::size_t line = t.line;
      TagSpan rec = ctx.collect_record();
      PolylineVertex v;
      // Set before parsing so that a vertex without widths of its own has the polyline's.
      v.start_width = pl.default_start_width;
      v.end_width = pl.default_end_width;
      parse_vertex(ctx, line, rec, v);
      pl.vertices.push_back(std::move(v));
      continue;
    }
    if (name == "SEQEND") {
      const std::size_t line = t.line;
      pl.seqend_handle = seqend_handle(ctx, line, ctx.collect_record());
      return;
    }
    // Some writers leave SEQEND out; the polyline ends at the next entity.
    ctx.tags.push_back(t);
    return;
  }
}

void read_attribs(ParseContext& ctx, InsertData& ins, bool attribs_follow) {
  Tag t;
  bool any = false;
  while (ctx.tags.next(t)) {
    const std::string_view name = t.code == 0 ? trim_view(t.value) : std::string_view();
    if (name == "ATTRIB") {
      const std::size_t line = t.line;
      TagSpan rec = ctx.collect_record();
      Entity a;
      parse_entity(ctx, name, line, rec, a);
      ins.attribs.push_back(std::move(a));
      any = true;
      continue;
    }
    // SEQEND is taken when attributes were announced by code 66 or were found without it.
    // Otherwise it is pushed back, and read_entity_with_followers then reports it as having no
    // owner.
    if (name == "SEQEND" && (any || attribs_follow)) {
      const std::size_t line = t.line;
      ins.seqend_handle = seqend_handle(ctx, line, ctx.collect_record());
      return;
    }
    ctx.tags.push_back(t);
    return;
  }
}

}  // namespace

void read_entity_with_followers(ParseContext& ctx, const Tag& head, std::vector<Entity>& out) {
  const std::string_view type = trim_view(head.value);
  const std::size_t line = head.line;
  // Collected before the owner check, so that a skipped record's tags are used up and not read
  // again as stray ones.
  TagSpan rec = ctx.collect_record();
  if (type == "VERTEX" || type == "SEQEND" || type == "ATTRIB") {
    // Without their owner they mean nothing; a sound file never has them here.
    ctx.log.error(std::string(type) + " without its owner entity", line);
    return;
  }
  bool attribs_follow = false;
  for (const Tag& t : rec) {
    // The flag is needed here for read_attribs; the first 66 decides, and a value that is not a
    // number counts as 0.
    if (t.code == 66) {
      attribs_follow = t.to_int().value_or(0) != 0;
      break;
    }
  }
  out.emplace_back();
  // The reference holds while followers are read because they go into the entity itself and not
  // into out, where growth could move it.
  Entity& e = out.back();
  parse_entity(ctx, type, line, rec, e);
  if (auto* pl = e.as<PolylineData>()) {
    read_vertices(ctx, *pl);
  } else if (auto* ins = e.as<InsertData>()) {
    read_attribs(ctx, *ins, attribs_follow);
  }
}

void parse_entities_section(ParseContext& ctx) {
  Tag t;
  while (ctx.tags.next(t)) {
    if (t.code != 0) {
      ctx.log.error("tag outside an entity", t.line);
      continue;
    }
    const std::string_view name = trim_view(t.value);
    if (ends_section(name)) {
      // Put back so that the caller can see which marker ended the section.
      ctx.tags.push_back(t);
      return;
    }
    read_entity_with_followers(ctx, t, ctx.section_entities);
  }
}

namespace {

void parse_block_head(ParseContext& ctx, std::size_t line, TagSpan rec, Block& b) {
  std::string name2, name3;
  bool owner_seen = false;
  each_data_tag(rec, [&](const Tag& t) {
    switch (t.code) {
      // Both names are gathered first since they may come in either order; 3 is used when 2 is
      // missing or empty.
      case 2: ctx.text_into(trim_view(t.value), name2); break;
      case 3: ctx.text_into(trim_view(t.value), name3); break;
      case 5: b.handle = std::string(trim_view(t.value)); break;
      case 330:
        // The first 330 is the owner; later ones are ignored.
        if (!owner_seen) b.owner = std::string(trim_view(t.value));
        owner_seen = true;
        break;
      case 8: ctx.text_into(trim_view(t.value), b.layer); break;
      case 70: b.flags = ctx.int32(t); break;
      case 10: b.base_point.x = ctx.num(t); break;
      case 20: b.base_point.y = ctx.num(t); break;
      case 30: b.base_point.z = ctx.num(t); break;
      case 1: ctx.text_into(t.value, b.xref_path); break;
      case 4: ctx.text_into(t.value, b.description); break;
      default: break;
    }
  });
  b.name = !name2.empty() ? std::move(name2) : std::move(name3);
  if (b.name.empty()) ctx.log.error("block without a name", line);
  ctx.note_handle(b.handle);
}

}  // namespace

void parse_blocks_section(ParseContext& ctx) {
  Tag t;
  while (ctx.tags.next(t)) {
    if (t.code != 0) {
      ctx.log.error("tag outside a block", t.line);
      continue;
    }
    const std::string_view name = trim_view(t.value);
    if (ends_section(name)) {
      ctx.tags.push_back(t);
      return;
    }
    if (name != "BLOCK") {
      // An entity between blocks: recovering keeps it in model space.
      ctx.log.error(std::string(name.substr(0, 40)) + " outside a block definition", t.line);
      read_entity_with_followers(ctx, t, ctx.section_entities);
      continue;
    }
    Block b;
    // Kept because t is reused by the loop below, and a missing ENDBLK is reported at the block's
    // start.
    const std::size_t block_line = t.line;
    parse_block_head(ctx, block_line, ctx.collect_record(), b);
    // External references have no content of their own; anything stored is dropped.
    std::vector<Entity> sink;
    // The head must be parsed before is_xref is asked. Entities of a reference are still parsed,
    // into sink, so the tag stream moves past them up to ENDBLK.
    std::vector<Entity>& target = b.is_xref() ? sink : b.entities;
    bool closed = false;
    while (ctx.tags.next(t)) {
      if (t.code != 0) {
        ctx.log.error("tag outside an entity", t.line);
        continue;
      }
      const std::string_view ename = trim_view(t.value);
      if (ename == "ENDBLK") {
        std::string_view h;
        for (const Tag& r : ctx.collect_record()) {
          if (r.code == 5) {
            h = r.value;
            break;
          }
        }
        b.endblk_handle = std::string(trim_view(h));
        ctx.note_handle(h);
        closed = true;
        break;
      }
      if (ename == "BLOCK" || ends_section(ename)) {
        // Without an ENDBLK the next block or section end closes this one; put back, it is handled
        // by the outer loop.
        ctx.tags.push_back(t);
        break;
      }
      read_entity_with_followers(ctx, t, target);
    }
    if (!closed) ctx.log.error("block \"" + b.name + "\" without ENDBLK", block_line);
    // Reached for a block without ENDBLK too, once the error is logged, so what was read of it is
    // kept.
    ctx.doc.blocks.push_back(std::move(b));
  }
}

}  // namespace velkora::dxf
