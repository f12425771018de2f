// OBJECTS section: the records the program needs (LAYOUT, MLINESTYLE, IMAGEDEF); the handles of
// all others still count for the highest handle of the file.
#include "cad_engine/dxf/parse_context.h"

namespace velkora::dxf {

namespace {

// The codes of a LAYOUT repeat, so their meaning depends on position: `subclass` holds the last
// 100 marker, and the first 330 is consumed as the owner. With 330 C, 100 AcDbPlotSettings, 1
// Setup, 100 AcDbLayout, 1 Model, 330 1F, the name becomes Model and the block record handle 1F;
// Setup is passed over.
void parse_layout_object(ParseContext& ctx, TagSpan tags) {
  Layout l;
  std::string_view subclass;
  bool owner_seen = false;
  each_data_tag(tags, [&](const Tag& t) {
    if (t.code == 100) {
      subclass = trim_view(t.value);
      return;
    }
    if (t.code == 5) {
      l.handle = std::string(trim_view(t.value));
      ctx.note_handle(t.value);
    } else if (t.code == 330 && !owner_seen) {
      owner_seen = true;  // the layout dictionary, not the block record
    } else if (subclass == "AcDbLayout") {
      if (t.code == 1) ctx.text_into(trim_view(t.value), l.name);
      else if (t.code == 71) l.tab_order = ctx.int32(t);
      else if (t.code == 330) l.block_record_handle = std::string(trim_view(t.value));
    }
  });
  // Layouts wait in the context, while the other two record types go straight into the document.
  ctx.layout_objects.push_back(std::move(l));
}

// Order carries the meaning here: each 49 opens an element, and the 62 and 6 after it belong to
// that element. So 62=1, 71=2, 49=0.5, 62=3, 49=-0.5, 62=5 gives fill colour 1 and the elements
// (0.5, 3) and (-0.5, 5).
void parse_mlinestyle(ParseContext& ctx, TagSpan tags) {
  MLineStyle s;
  bool in_elements = false;
  for (const Tag& t : tags) {
    if (t.code >= 1000) continue;
    switch (t.code) {
      case 2: ctx.text_into(trim_view(t.value), s.name); break;
      case 5:
        s.handle = std::string(trim_view(t.value));
        ctx.note_handle(t.value);
        break;
      case 3: ctx.text_into(t.value, s.description); break;
      case 70: s.flags = ctx.int32(t); break;
      case 51: s.start_angle = ctx.num(t); break;
      case 52: s.end_angle = ctx.num(t); break;
      // The count itself is not used, only its position; the element list grows with the 49 tags.
      case 71: in_elements = true; break;
      case 62:
        // The fill colour comes before the element count; each element has its own after it.
        if (in_elements && !s.elements.empty()) s.elements.back().color = ctx.int32(t);
        else if (!in_elements) s.fill_color = ctx.int32(t);
        break;
      case 49:
        s.elements.emplace_back();
        s.elements.back().offset = ctx.num(t);
        break;
      case 6:
        if (!s.elements.empty()) ctx.text_into(trim_view(t.value), s.elements.back().linetype);
        break;
      default: break;
    }
  }
  ctx.doc.mlinestyles.push_back(std::move(s));
}

void parse_imagedef(ParseContext& ctx, TagSpan tags) {
  ImageDef d;
  for (const Tag& t : tags) {
    if (t.code >= 1000) continue;
    if (t.code == 5) {
      d.handle = std::string(trim_view(t.value));
      ctx.note_handle(t.value);
    } else if (t.code == 1) {
      ctx.text_into(t.value, d.file_name);
    } else if (t.code == 10) {
      d.size.x = ctx.num(t);
    } else if (t.code == 20) {
      d.size.y = ctx.num(t);
    }
  }
  ctx.doc.image_defs.push_back(std::move(d));
}

}  // namespace

// The closing tag is pushed back because parse_sections checks for ENDSEC itself. Stopping at
// SECTION and EOF too keeps a missing ENDSEC from swallowing the section that follows.
void parse_objects_section(ParseContext& ctx) {
  Tag t;
  while (ctx.tags.next(t)) {
    if (t.code != 0) {
      ctx.log.error("tag outside an object", t.line);
      continue;
    }
    const std::string_view name = trim_view(t.value);
    if (name == "ENDSEC" || name == "SECTION" || name == "EOF") {
      ctx.tags.push_back(t);
      return;
    }
    TagSpan rec = ctx.collect_record();
    if (name == "LAYOUT") parse_layout_object(ctx, rec);
    else if (name == "MLINESTYLE") parse_mlinestyle(ctx, rec);
    else if (name == "IMAGEDEF") parse_imagedef(ctx, rec);
    else {
      // The first group 5 is the record's own handle, so the search ends there.
      for (const Tag& r : rec) {
        if (r.code == 5) {
          ctx.note_handle(r.value);
          break;
        }
      }
    }
  }
}

}  // namespace velkora::dxf
