// TABLES section: layers, linetypes, text styles, dimension styles and block records. Other
// tables (views, UCS, application ids) are passed over.
#include "cad_engine/dxf/parse_context.h"

namespace velkora::dxf {

namespace {

// The extended data of one application: the tags after "1001 <app>" up to the next 1001.
template <class F>
void each_xdata_of(TagSpan tags, std::string_view app, F&& f) {
  // Starts false, so the ordinary tags ahead of the first 1001 are skipped. For "ACAD", the tags
  // 1001 ACAD, 1000 Arial, 1001 OTHER, 1000 x pass only Arial to `f`.
  bool in = false;
  for (const Tag& t : tags) {
    if (t.code == 1001) {
      in = trim_view(t.value) == app;
      continue;
    }
    if (in) f(t);
  }
}

// Goes over the same tags twice, first for the plain data and then for the extended data, and
// notes the handle once both are done.
void parse_layer(ParseContext& ctx, TagSpan tags) {
  Layer l;
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 2: ctx.text_into(trim_view(t.value), l.name); break;
      case 5: l.handle = std::string(trim_view(t.value)); break;
      case 62: l.color = ctx.int32(t); break;
      case 420: l.true_color = ctx.int32(t); break;
      case 6: ctx.text_into(trim_view(t.value), l.linetype); break;
      case 70: l.flags = ctx.int32(t); break;
      case 290: l.plot = ctx.int32(t) != 0; break;
      case 370: l.lineweight = ctx.int32(t); break;
      default: break;
    }
  });
  // Layer transparency has no group code of its own; it travels as extended data.
  each_xdata_of(tags, "AcCmTransparency", [&](const Tag& t) {
    // Kept as the raw integer; nothing is decoded at this point.
    if (t.code == 1071) l.transparency_raw = ctx.int32(t);
  });
  ctx.note_handle(l.handle);
  ctx.doc.layers.push_back(std::move(l));
}

// Dash lengths are appended in file order, and the total comes from group 40 rather than from
// adding them up: 40=0.75, 49=0.5, 49=-0.25 gives length 0.75 and the pattern {0.5, -0.25}.
void parse_linetype(ParseContext& ctx, TagSpan tags) {
  Linetype lt;
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 2: ctx.text_into(trim_view(t.value), lt.name); break;
      case 5: lt.handle = std::string(trim_view(t.value)); break;
      case 3: ctx.text_into(t.value, lt.description); break;
      case 40: lt.pattern_length = ctx.num(t); break;
      case 49: lt.pattern.push_back(ctx.num(t)); break;
      case 70: lt.flags = ctx.int32(t); break;
      default: break;
    }
  });
  ctx.note_handle(lt.handle);
  ctx.doc.linetypes.push_back(std::move(lt));
}

void parse_style(ParseContext& ctx, TagSpan tags) {
  TextStyle s;
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 2: ctx.text_into(trim_view(t.value), s.name); break;
      case 5: s.handle = std::string(trim_view(t.value)); break;
      case 3: ctx.text_into(trim_view(t.value), s.font_file); break;
      case 4: ctx.text_into(trim_view(t.value), s.bigfont_file); break;
      case 40: s.height = ctx.num(t); break;
      case 41: s.width_factor = ctx.num(t); break;
      case 50: s.oblique = ctx.num(t); break;
      case 70: s.flags = ctx.int32(t); break;
      case 71: s.generation_flags = ctx.int32(t); break;
      default: break;
    }
  });
  each_xdata_of(tags, "ACAD", [&](const Tag& t) {
    // The first non-empty string is taken as the family; later 1000 tags of the same application
    // leave it alone.
    if (t.code == 1000 && s.truetype_family.empty()) ctx.text_into(trim_view(t.value), s.truetype_family);
  });
  ctx.note_handle(s.handle);
  ctx.doc.styles.push_back(std::move(s));
}

// Keeps the style in two forms: the list `tags` in file order, which also holds codes without a
// case below, and the named fields.
void parse_dimstyle(ParseContext& ctx, TagSpan tags) {
  DimStyle d;
  each_data_tag(tags, [&](const Tag& t) {
    // A binary number has no text to store, so its entry keeps the code with an empty string. A
    // text "40 / 2.5" is listed as (40, "2.5"), the binary form as (40, ""); the named field is
    // read through `num` either way.
    d.tags.emplace_back(t.code, t.binary_number ? std::string() : ctx.text(t.value));
    switch (t.code) {
      case 2: ctx.text_into(trim_view(t.value), d.name); break;
      case 105: d.handle = std::string(trim_view(t.value)); break;
      case 5:
        // Group 5 is the R12 arrow block name here; newer files use 105 for the handle.
        ctx.text_into(trim_view(t.value), d.dimblk);
        break;
      case 6: ctx.text_into(trim_view(t.value), d.dimblk1); break;
      case 7: ctx.text_into(trim_view(t.value), d.dimblk2); break;
      case 40: d.dimscale = ctx.num(t); break;
      case 41: d.dimasz = ctx.num(t); break;
      case 42: d.dimexo = ctx.num(t); break;
      case 44: d.dimexe = ctx.num(t); break;
      case 142: d.dimtsz = ctx.num(t); break;
      case 140: d.dimtxt = ctx.num(t); break;
      case 147: d.dimgap = ctx.num(t); break;
      case 176: d.dimclrd = ctx.int32(t); break;
      case 177: d.dimclre = ctx.int32(t); break;
      case 178: d.dimclrt = ctx.int32(t); break;
      case 173: d.dimsah = ctx.int32(t) != 0; break;
      // Groups 340 to 344 refer by handle, where 5, 6 and 7 give arrow blocks by name. Both are
      // stored side by side and not resolved against each other here.
      case 340: d.text_style_handle = std::string(trim_view(t.value)); break;
      case 341: d.dimldrblk_handle = std::string(trim_view(t.value)); break;
      case 342: d.dimblk_handle = std::string(trim_view(t.value)); break;
      case 343: d.dimblk1_handle = std::string(trim_view(t.value)); break;
      case 344: d.dimblk2_handle = std::string(trim_view(t.value)); break;
      default: break;
    }
  });
  // Only the 105 value is noted. A group 5 value is a block name here, and one such as "ACE" would
  // also read as a hexadecimal handle and could raise the file's highest handle.
  ctx.note_handle(d.handle);
  ctx.doc.dimstyles.push_back(std::move(d));
}

// Group 340 names the layout of this block, the counterpart of the block record handle that
// parse_layout_object reads from the LAYOUT object.
void parse_block_record(ParseContext& ctx, TagSpan tags) {
  BlockRecord r;
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 2: ctx.text_into(trim_view(t.value), r.name); break;
      case 5: r.handle = std::string(trim_view(t.value)); break;
      case 340: r.layout_handle = std::string(trim_view(t.value)); break;
      // In this table 70 holds the insertion units, not flags as in the layer, linetype and style
      // entries.
      case 70: r.insert_units = ctx.int32(t); break;
      case 280: r.explodable = ctx.int32(t) != 0; break;
      case 281: r.scalable = ctx.int32(t) != 0; break;
      default: break;
    }
  });
  ctx.note_handle(r.handle);
  ctx.doc.block_records.push_back(std::move(r));
}

}  // namespace

// Entries are dispatched by their own type name, not by the open table, so a LAYER is read even
// where no TABLE came before it. `table` serves only the message about a missing ENDTAB.
void parse_tables_section(ParseContext& ctx) {
  Tag t;
  std::string_view table;  // name of the open table; empty outside one
  while (ctx.tags.next(t)) {
    if (t.code != 0) {
      ctx.log.error("tag outside a table entry", t.line);
      continue;
    }
    const std::string_view name = trim_view(t.value);
    if (name == "ENDSEC" || name == "SECTION" || name == "EOF") {
      if (!table.empty() && name != "ENDSEC") ctx.log.error("table " + std::string(table) + " without ENDTAB", t.line);
      ctx.tags.push_back(t);
      return;
    }
    // Collected before the name is examined, so that the tags belonging to TABLE and ENDTAB are
    // used up too and do not come back to the loop as stray tags.
    TagSpan rec = ctx.collect_record();
    if (name == "TABLE") {
      // Cleared first, so a TABLE without a group 2 does not keep the name of the table before it.
      table = {};
      for (const Tag& r : rec) {
        if (r.code == 2) {
          table = trim_view(r.value);
          break;
        }
      }
      continue;  // `table` views the file data, which outlives the read
    }
    if (name == "ENDTAB") {
      table = {};
      continue;
    }
    if (name == "LAYER") parse_layer(ctx, rec);
    else if (name == "LTYPE") parse_linetype(ctx, rec);
    else if (name == "STYLE") parse_style(ctx, rec);
    else if (name == "DIMSTYLE") parse_dimstyle(ctx, rec);
    else if (name == "BLOCK_RECORD") parse_block_record(ctx, rec);
    else {
      // Entries of the other tables leave only their handles behind, under either code that can
      // carry one.
      for (const Tag& r : rec) {
        if (r.code == 5 || r.code == 105) ctx.note_handle(r.value);
      }
    }
  }
}

}  // namespace velkora::dxf
