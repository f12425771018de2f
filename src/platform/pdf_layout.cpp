/*
 * Lays out a queued flow of paragraphs, gaps, tables and page breaks on fixed-size pages and
 * returns the finished PDF as bytes. Document only collects the items; render opens a writer and a
 * painter, and Renderer then walks the items from top to bottom, sharing y_ (the next free
 * position) and at_top_ (nothing of the flow drawn on this page yet) between its place overloads.
 * Text goes through one chain: markup to Runs, Runs to measured Words, Words to Lines, Lines to
 * the painter. Widths are measured against the same writer that is painted on, so line breaks and
 * alignment agree with what is drawn.
 */
#include "platform/pdf_layout.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"

namespace velkora::platform::pdf {

namespace {

// Resolution of the painted pages; fine enough that rounding to device pixels never shows.
constexpr int kDpi = 1200;

// Letter spacing that no eye sees (the smallest step Qt keeps, a sixty-fourth of a pixel, which
// comes to about 0.004 mm a letter on the page), but that is not zero: Qt's shaper leaves
// ligatures out of spaced text and keeps kerning.
constexpr double kUnseenLetterSpacing = 1.0 / 64.0;

// `f` written letter by letter: no "fi", "fl", "ff" ligature glyphs. A PDF's text layer maps each
// glyph back to characters, and a ligature glyph comes back as one presentation-form character
// ("ﬁ"), so a search for "fi" or a path copied out of a report would miss. Kerning stays.
QFont without_ligatures(QFont f) {
  // Only a font with zero spacing is changed, so a caller's own spacing survives and a font that
  // has already been through here comes out the same.
  if (f.letterSpacing() == 0.0) f.setLetterSpacing(QFont::AbsoluteSpacing, kUnseenLetterSpacing);
  return f;
}

QFont make_font(const QString& family, double size_pt, bool bold, bool italic) {
  QFont f(family);
  f.setPointSizeF(size_pt);
  f.setBold(bold);
  f.setItalic(italic);
  // Hinting would snap advances to the device grid of a screen; PDF text wants true widths.
  f.setHintingPreference(QFont::PreferNoHinting);
  return without_ligatures(f);
}

bool file_exists(const std::filesystem::path& p) {
  // The error_code overload turns a failed lookup into false instead of an exception; an empty
  // path or a folder also counts as no file.
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec) && !ec;
}

// ---- inline markup ---------------------------------------------------------------------------

struct Run {
  // Text with its entities already decoded and its tags removed.
  QString text;
  bool bold = false;
  bool italic = false;
  bool line_break = false;  // a forced line end; text is empty
  std::optional<QColor> color = std::nullopt;  // <font color="...">; none: the paragraph's own
};

// The colour of a <font> tag (lower-cased, blanks removed): color="#rrggbb", quotes optional.
std::optional<QColor> font_tag_color(const QString& tag) {
  // The caller has removed the blanks, so <font color="#ff0000"> arrives as fontcolor="#ff0000".
  // The colour has to come first in the tag: with another attribute before it the prefix does not
  // match and the tag is shown as written.
  static const QString prefix = QStringLiteral("fontcolor=");
  if (!tag.startsWith(prefix)) return std::nullopt;
  QString value = tag.mid(prefix.size());
  if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
      value.back() == value.front())
    value = value.mid(1, value.size() - 2);
  // QColor reads names such as "red" as well as the # forms; text it cannot read gives no colour,
  // and the tag then stays visible in the output.
  const QColor c(value);
  if (!c.isValid()) return std::nullopt;
  return c;
}

// The character an entity stands for, or nothing when the entity is unknown.
std::optional<QString> entity_text(const QString& name) {
  // The name comes without "&" and ";" and is compared case-sensitively.
  if (name == QLatin1String("amp")) return QStringLiteral("&");
  if (name == QLatin1String("lt")) return QStringLiteral("<");
  if (name == QLatin1String("gt")) return QStringLiteral(">");
  if (name == QLatin1String("quot")) return QStringLiteral("\"");
  if (name == QLatin1String("apos") || name == QLatin1String("#39")) return QStringLiteral("'");
  if (name == QLatin1String("nbsp")) return QString(QChar(0x00A0));
  if (name.startsWith(QLatin1Char('#')) && name.size() > 1) {
    bool ok = false;
    // The digits start after "#x" for hexadecimal and after "#" for decimal, so "#x41" and "#65"
    // both give "A".
    const uint code = (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'))
                          ? name.mid(2).toUInt(&ok, 16)
                          : name.mid(1).toUInt(&ok, 10);
    // Zero, lone surrogates and values past the end of Unicode are refused, because they are no
    // characters; the entity is then shown as written.
    if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
      const char32_t c = code;
      // A code above 0xFFFF becomes two QChars here, which is why the cutting code further down
      // steps over surrogate pairs as one unit.
      return QString::fromUcs4(&c, 1);
    }
  }
  return std::nullopt;
}

// Walks the text once and starts a new run wherever the look changes: "a<b>b</b>" gives a plain
// "a" and a bold "b". The base flags are combined with the tags by "or", so a tag can add bold to
// a paragraph but not take it away.
std::vector<Run> parse_markup(const QString& s, bool base_bold, bool base_italic) {
  std::vector<Run> runs;
  // Depth counters rather than flags, so nested tags work: in "<b><b>x</b>y</b>" the first closing
  // tag lowers the depth from 2 to 1 and "y" is still bold.
  int bold = 0, italic = 0;
  std::vector<QColor> colors;  // open <font> tags, innermost last
  QString cur;
  // Stamps the gathered text with the look in force now. It therefore has to run before a tag
  // changes a counter or the colour stack; otherwise the text before the tag would take on the
  // look that comes after it.
  auto flush = [&] {
    if (cur.isEmpty()) return;
    std::optional<QColor> color;
    if (!colors.empty()) color = colors.back();
    runs.push_back({cur, base_bold || bold > 0, base_italic || italic > 0, false, color});
    cur.clear();
  };
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == QLatin1Char('<')) {
      const int end = s.indexOf(QLatin1Char('>'), i + 1);
      // Without a later ">" indexOf gives -1 and the "<" falls through as plain text, so "a < b"
      // comes out unchanged.
      if (end > i) {
        QString tag = s.mid(i + 1, end - i - 1).trimmed().toLower();
        // Makes "<br />" equal to "br/" and "< B >" equal to "b", so the comparisons below need
        // one spelling each.
        tag.remove(QLatin1Char(' '));
        int* counter = nullptr;
        int step = 1;
        if (tag == QLatin1String("b") || tag == QLatin1String("strong")) counter = &bold;
        else if (tag == QLatin1String("/b") || tag == QLatin1String("/strong")) counter = &bold, step = -1;
        else if (tag == QLatin1String("i") || tag == QLatin1String("em")) counter = &italic;
        else if (tag == QLatin1String("/i") || tag == QLatin1String("/em")) counter = &italic, step = -1;
        if (counter) {
          // The depth is kept at zero or above below, so a stray closing tag does not cancel the
          // next opening one.
          flush();
          *counter = std::max(0, *counter + step);
          i = end;
          continue;
        }
        if (const std::optional<QColor> color = font_tag_color(tag)) {
          flush();
          colors.push_back(*color);
          i = end;
          continue;
        }
        if (tag == QLatin1String("/font")) {
          flush();
          // Returns to the enclosing tag's colour; a stray closing tag finds the stack empty and
          // only disappears.
          if (!colors.empty()) colors.pop_back();
          i = end;
          continue;
        }
        if (tag == QLatin1String("br") || tag == QLatin1String("br/")) {
          flush();
          // The look of this run does not matter: split_words reads only its line_break flag.
          runs.push_back({QString(), false, false, true});
          i = end;
          continue;
        }
      }
      cur += c;  // not a tag we know: shown as written
      continue;
    }
    if (c == QLatin1Char('&')) {
      const int end = s.indexOf(QLatin1Char(';'), i + 1);
      // The name may have at most nine characters, enough for "#x10FFFF". The limit keeps a bare
      // "&" from being paired with a semicolon far along in the sentence.
      if (end > i && end - i <= 10) {
        if (auto t = entity_text(s.mid(i + 1, end - i - 1))) {
          cur += *t;
          i = end;
          continue;
        }
      }
    }
    cur += c;
  }
  flush();
  return runs;
}

// ---- line breaking ---------------------------------------------------------------------------

struct Frag {
  // A stretch of one word in a single look, drawn with one drawText call.
  QString text;
  bool bold = false;
  bool italic = false;
  double width = 0;
  std::optional<QColor> color = std::nullopt;

  bool same_look(bool b, bool i, const std::optional<QColor>& c) const {
    // No colour and an explicit colour equal to the paragraph's count as different looks; that
    // costs one more Frag but draws the same.
    return bold == b && italic == i && color == c;
  }
};

// The unit that line breaking moves as a whole. It can hold several looks: "<b>ab</b>c" is one
// word of two Frags, with no break allowed between them.
struct Word {
  std::vector<Frag> frags;
  double width = 0;
  // Counted only when another word follows on the same line, so a line's width holds no trailing
  // space and right-aligned text ends at the edge.
  double space_after = 0;  // width of the breakable space that follows it
  bool break_after = false;
};

struct Line {
  std::vector<Word> words;
  double width = 0;
};

// Measures texts in the faces of one document at one size.
class Measurer {
 public:
  // Keeps a reference and a pointer, so the fonts and the device must outlive this object.
  Measurer(const Fonts& fonts, double size_pt, QPaintDevice* device)
      : fonts_(fonts), size_(size_pt), device_(device) {}
  QFont font(bool bold, bool italic) const {
    return bold ? fonts_.bold(size_, italic) : fonts_.body(size_, italic);
  }
  double width(const QString& t, bool bold, bool italic) const {
    return metrics(bold, italic).horizontalAdvance(t);
  }
  const QFontMetricsF& metrics(bool bold, bool italic) const {
    // Maps the four faces to slots: 0 regular, 1 italic, 2 bold, 3 bold italic. Each slot is
    // filled at its first use, and the device is passed along so that advances come out in the
    // writer's pixels, not the screen's.
    const int k = (bold ? 2 : 0) + (italic ? 1 : 0);
    if (!fm_[k]) fm_[k].emplace(font(bold, italic), device_);
    return *fm_[k];
  }

 private:
  const Fonts& fonts_;
  double size_;
  QPaintDevice* device_;
  mutable std::optional<QFontMetricsF> fm_[4];
};

// Cuts runs into words at spaces, tabs, carriage returns and line breaks. A word may continue from
// one run into the next, and a non-breaking space stays inside its word.
std::vector<Word> split_words(const std::vector<Run>& runs, const Measurer& m) {
  std::vector<Word> words;
  Word cur;
  bool open = false;
  auto end_word = [&](double space, bool hard) {
    // A forced break is recorded even with no word open. In "a\n\nb" the second break pushes an
    // empty word, which becomes the blank line between the two.
    if (open || hard) {
      cur.space_after = space;
      cur.break_after = hard;
      words.push_back(std::move(cur));
      cur = Word();
      open = false;
    } else if (!words.empty()) {
      // Further spaces widen the gap after the last word, so "a  b" keeps both of them. Spaces
      // before the first word have no word to attach to and vanish.
      words.back().space_after += space;
    }
  };
  auto add_char = [&](QChar c, const Run& r) {
    // Text joins the last Frag while the look stays the same, so runs with equal looks are shaped
    // together.
    if (cur.frags.empty() || !cur.frags.back().same_look(r.bold, r.italic, r.color))
      cur.frags.push_back({QString(), r.bold, r.italic, 0, r.color});
    cur.frags.back().text += c;
    open = true;
  };
  for (const Run& r : runs) {
    if (r.line_break) {
      end_word(0, true);
      continue;
    }
    for (QChar c : r.text) {
      if (c == QLatin1Char('\n')) end_word(0, true);
      else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r'))
        end_word(m.width(QStringLiteral(" "), r.bold, r.italic), false);
      else add_char(c, r);
    }
  }
  // Only an open word is added at the end, so text ending in a line break gets no extra empty
  // line.
  if (open) words.push_back(std::move(cur));
  // Measured once the Frags are complete, because kerning makes the width of a whole text differ
  // from the sum of its characters.
  for (Word& w : words) {
    w.width = 0;
    for (Frag& f : w.frags) {
      f.width = m.width(f.text, f.bold, f.italic);
      w.width += f.width;
    }
  }
  return words;
}

// Cuts a word wider than a line into pieces that fit, between characters (never inside a
// surrogate pair), so that a long name or code wraps instead of running past its column.
std::vector<Word> break_long_word(const Word& w, double max_width, const Measurer& m) {
  std::vector<Word> out;
  Word cur;
  for (const Frag& f : w.frags) {
    int i = 0;
    while (i < f.text.size()) {
      const int n = (f.text[i].isHighSurrogate() && i + 1 < f.text.size()) ? 2 : 1;
      const QString piece = f.text.mid(i, n);
      const double pw = m.width(piece, f.bold, f.italic);
      // The second test lets a single character wider than the column take a piece of its own;
      // without it an empty piece would be pushed first. With 4 wide characters and a limit of 15,
      // ten characters give pieces of 3, 3, 3 and 1.
      if (cur.width + pw > max_width && cur.width > 0) {
        out.push_back(std::move(cur));
        cur = Word();
      }
      if (cur.frags.empty() || !cur.frags.back().same_look(f.bold, f.italic, f.color))
        cur.frags.push_back({QString(), f.bold, f.italic, 0, f.color});
      cur.frags.back().text += piece;
      cur.frags.back().width += pw;
      cur.width += pw;
      i += n;
    }
  }
  // Only the last piece takes over the word's space and forced break. Earlier pieces have neither,
  // so no gap or line end appears in the middle of the word.
  cur.space_after = w.space_after;
  cur.break_after = w.break_after;
  out.push_back(std::move(cur));
  return out;
}

// Greedy filling: each word goes on the current line if it still fits, and otherwise starts the
// next one.
std::vector<Line> break_lines(const std::vector<Word>& input, double max_width, const Measurer& m) {
  std::vector<Word> words;
  for (const Word& w : input) {
    // With a limit of zero or less nothing is cut, since no piece could fit.
    if (w.width > max_width && max_width > 0) {
      for (Word& p : break_long_word(w, max_width, m)) words.push_back(std::move(p));
    } else {
      words.push_back(w);
    }
  }
  std::vector<Line> lines;
  Line cur;
  bool open = false;
  for (const Word& w : words) {
    if (open && !cur.words.empty()) {
      // The space before the word counts too. With a limit of 80, words of 30 and 40 and a space
      // of 5 make 75 and share a line; a further word of 10 would need 90 and moves down.
      const double with = cur.width + cur.words.back().space_after + w.width;
      if (with > max_width) {
        lines.push_back(std::move(cur));
        cur = Line();
      } else {
        cur.width += cur.words.back().space_after;
      }
    }
    cur.words.push_back(w);
    cur.width += w.width;
    open = true;
    if (w.break_after) {
      lines.push_back(std::move(cur));
      cur = Line();
      // Marks that no line is pending, so a break at the very end does not add an empty line.
      open = false;
    }
  }
  if (open) lines.push_back(std::move(cur));
  return lines;
}

// Cuts a line wider than `max_width` after the last character that leaves room for an ellipsis
// ("…"), which then ends it, so that a table cell that may not wrap stops at its column's edge
// instead of running over the next one. Never inside a surrogate pair.
void elide_line(Line& line, double max_width, const Measurer& m) {
  // A line that fits is left alone and keeps its kerned widths; only a cut line is rebuilt from
  // single characters.
  if (line.width <= max_width) return;
  struct Piece {
    QString text;
    bool bold, italic;
    std::optional<QColor> color;
    double width;
    double gap;  // the space before it: > 0 only for the first piece of a word after another
    bool word_start;
  };
  std::vector<Piece> pieces;
  for (std::size_t j = 0; j < line.words.size(); ++j) {
    const Word& w = line.words[j];
    bool first = true;
    for (const Frag& f : w.frags) {
      for (int i = 0; i < f.text.size();) {
        const int n = (f.text[i].isHighSurrogate() && i + 1 < f.text.size()) ? 2 : 1;
        const QString piece = f.text.mid(i, n);
        // The gap is carried by the first character of a later word, so dropping that character
        // drops the space before it as well.
        const double gap = first && j > 0 ? line.words[j - 1].space_after : 0.0;
        pieces.push_back({piece, f.bold, f.italic, f.color, m.width(piece, f.bold, f.italic), gap, first});
        first = false;
        i += n;
      }
    }
  }
  const QString ellipsis(QChar(0x2026));
  std::size_t keep = 0;
  double used = 0;
  while (keep < pieces.size()) {
    const Piece& p = pieces[keep];
    // The ellipsis is measured in the look of the character it would follow. With characters and
    // ellipsis of 10 each and a limit of 50, four characters are kept: 40 plus 10 fits exactly,
    // and a fifth would need 60.
    const double ew = m.width(ellipsis, p.bold, p.italic);
    if (used + p.gap + p.width + ew > max_width) break;
    used += p.gap + p.width;
    ++keep;
  }
  Line out;
  for (std::size_t k = 0; k < keep; ++k) {
    const Piece& p = pieces[k];
    // Puts the kept characters back into words and Frags, so draw_lines handles a cut line like
    // any other.
    if (p.word_start || out.words.empty()) {
      if (!out.words.empty()) out.words.back().space_after = p.gap;
      out.words.emplace_back();
    }
    Word& w = out.words.back();
    if (w.frags.empty() || !w.frags.back().same_look(p.bold, p.italic, p.color))
      w.frags.push_back({QString(), p.bold, p.italic, 0, p.color});
    w.frags.back().text += p.text;
    w.frags.back().width += p.width;
    w.width += p.width;
  }
  // The ellipsis takes the look of the last kept character, or of the first character when none
  // was kept.
  const bool bold = keep > 0 ? pieces[keep - 1].bold : (!pieces.empty() && pieces[0].bold);
  const bool italic = keep > 0 ? pieces[keep - 1].italic : (!pieces.empty() && pieces[0].italic);
  const std::optional<QColor> color =
      keep > 0 ? pieces[keep - 1].color : (pieces.empty() ? std::nullopt : pieces[0].color);
  const double ew = m.width(ellipsis, bold, italic);
  // The loop above reserved this room for each kept character, so the test can fail only when
  // nothing was kept and the column is narrower than the ellipsis; the line then ends up empty.
  if (used + ew <= max_width) {
    if (out.words.empty()) out.words.emplace_back();
    Word& w = out.words.back();
    w.frags.push_back({ellipsis, bold, italic, ew, color});
    w.width += ew;
    used += ew;
  }
  if (!out.words.empty()) out.words.back().space_after = 0;
  out.width = used;
  line = std::move(out);
}

}  // namespace

QFont Fonts::body(double size_pt, bool italic) const {
  return make_font(body_family, size_pt, false, italic);
}

QFont Fonts::bold(double size_pt, bool italic) const {
  // The weight is requested only when bold_weight is set. Without it bold text uses the normal
  // weight of bold_family.
  return make_font(bold_family, size_pt, bold_weight, italic);
}

QString register_font_file(const std::filesystem::path& file) {
  // Registering a file twice would add a second copy of the face to the database; reports run on
  // the GUI thread, so a plain map remembers what this process has added.
  static std::map<std::string, QString> registered;
  const std::string key = file.string();
  // Looked up before the disk is checked, so a face already added stays usable after its file has
  // gone.
  if (auto it = registered.find(key); it != registered.end()) return it->second;
  // A missing file is not remembered, so a later call tries it again; a file that exists but does
  // not load is stored below with an empty family and is not retried.
  if (!file_exists(file)) return {};
  QString family;
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(key));
  if (id >= 0) {
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) family = families.first();
  }
  registered.emplace(key, family);
  return family;
}

// Takes the first candidate whose regular face loads, in the order given. With no usable candidate
// the result is a default Fonts.
Fonts choose_fonts(const std::vector<FontCandidate>& candidates) {
  Fonts chosen;
  bool have_body = false;
  for (const FontCandidate& c : candidates) {
    if (!file_exists(c.regular)) continue;
    const QString regular = register_font_file(c.regular);
    if (regular.isEmpty()) continue;
    chosen.body_family = regular;
    // Until a bold file has loaded, bold text falls back to the regular family, without asking for
    // a bold weight it lacks.
    chosen.bold_family = regular;
    chosen.bold_weight = false;
    have_body = true;
    if (!file_exists(c.bold)) return chosen;
    const QString bold = register_font_file(c.bold);
    // A bold file that exists but does not load sends the search on to the next candidate. The
    // regular face chosen here stays as the fallback if no later one loads.
    if (bold.isEmpty()) continue;
    chosen.bold_family = bold;
    chosen.bold_weight = true;
    return chosen;
  }
  if (!have_body) chosen = Fonts();
  return chosen;
}

// Makes plain text come through parse_markup unchanged: "a<b" becomes "a&lt;b". Quotes can stay as
// they are, because they mean something only inside a tag.
QString escape_markup(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == QLatin1Char('&')) out += QLatin1String("&amp;");
    else if (c == QLatin1Char('<')) out += QLatin1String("&lt;");
    else if (c == QLatin1Char('>')) out += QLatin1String("&gt;");
    else out += c;
  }
  return out;
}

Document::Document(Fonts fonts, PageSetup page) : fonts_(std::move(fonts)), page_(page) {}

void Document::paragraph(const QString& markup, const ParagraphStyle& style) {
  // The markup is stored unparsed; parsing and measuring wait for render, when the writer exists.
  flow_.emplace_back(Paragraph{markup, style});
}
void Document::space(double mm) { flow_.emplace_back(Space{mm}); }
void Document::table(Table table) { flow_.emplace_back(std::move(table)); }
void Document::page_break() { flow_.emplace_back(PageBreak{}); }

// Lays one document's flow onto the pages of a painter, top to bottom.
class Renderer final : public PageCanvas {
 public:
  Renderer(const Document& doc, QPdfWriter& writer, QPainter& painter)
      : doc_(doc), writer_(writer), p_(painter) {
    // The page area is held in device pixels from the paper's top left corner, with y growing
    // downwards. This relies on render setting the writer's own margins to zero.
    top_ = mm(doc.page_.top_mm);
    bottom_ = mm(doc.page_.height_mm - doc.page_.bottom_mm);
    left_ = mm(doc.page_.left_mm);
    width_ = mm(doc.page_.width_mm - doc.page_.left_mm - doc.page_.right_mm);
    y_ = top_;
  }

  int run() {
    const auto& flow = doc_.flow_;
    for (std::size_t i = 0; i < flow.size(); ++i) {
      // The following item is passed along so that a keep-with-next paragraph can see what it must
      // stay with.
      const Document::Item* next = i + 1 < flow.size() ? &flow[i + 1] : nullptr;
      std::visit([&](const auto& item) { place(item, next); }, flow[i]);
    }
    // new_page finishes the page it leaves, so the last page needs this call to get its footer. A
    // document with an empty flow still has one page.
    end_page();
    return page_;
  }

  // PageCanvas
  int page_number() const override { return page_; }
  const PageSetup& page() const override { return doc_.page_; }
  const Fonts& fonts() const override { return doc_.fonts_; }
  void text(const QString& text, const QFont& font, const QColor& color, double x_mm,
            double baseline_mm, Qt::Alignment align) override {
    // A footer may bring a face of its own: it is written letter by letter as well.
    const QFont f = without_ligatures(font);
    p_.setFont(f);
    p_.setPen(color);
    // Measured in the adjusted font that is drawn, otherwise right-aligned and centred text would
    // be off by the added letter spacing. x_mm is the left edge, right edge or centre, depending
    // on the alignment.
    const double w = QFontMetricsF(f, &writer_).horizontalAdvance(text);
    double x = mm(x_mm);
    if (align & Qt::AlignRight) x -= w;
    else if (align & Qt::AlignHCenter) x -= w / 2;
    p_.drawText(QPointF(x, mm(baseline_mm)), text);
  }
  void line(double x1, double y1, double x2, double y2, double width_pt,
            const QColor& color) override {
    stroke(QPointF(mm(x1), mm(y1)), QPointF(mm(x2), mm(y2)), width_pt, color);
  }

 private:
  // A laid-out cell: its lines in its own face and size.
  struct CellBox {
    std::vector<Line> lines;
    double size_pt = 10;
    QColor color;
    std::optional<QColor> background;
    Qt::Alignment align = Qt::AlignLeft;
    bool bold = false;
  };
  struct RowBox {
    std::vector<CellBox> cells;
    std::optional<QColor> background;
    // Includes the padding above and below the text.
    double height = 0;
  };

  // One set of metrics per text size: a long table measures thousands of cells in a few sizes.
  const Measurer& measurer(double size_pt) const {
    // Map entries do not move when others are added, so a Measurer reference stays valid while
    // more sizes are looked up.
    auto& slot = measurers_[size_pt];
    if (!slot) slot = std::make_unique<Measurer>(doc_.fonts_, size_pt, &writer_);
    return *slot;
  }

  double mm(double v) const { return v * kDpi / 25.4; }
  // A point is 1/72 inch, so 72 pt give kDpi pixels and 12 pt give 200.
  double pt(double v) const { return v * kDpi / 72.0; }

  void end_page() {
    if (doc_.footer_) {
      // The footer may change pen, font or brush; restoring them keeps those changes out of the
      // flow.
      p_.save();
      doc_.footer_(*this);
      p_.restore();
    }
  }
  void new_page() {
    // Comes before the writer moves on and before page_ is raised, so the footer lands on the page
    // it belongs to and reads that page's number.
    end_page();
    if (!writer_.newPage()) throw std::runtime_error("PDF sayfası eklenemedi.");
    ++page_;
    y_ = top_;
    at_top_ = true;
  }
  // Half a pixel, about 0.01 mm, absorbs rounding in the summed heights, so content that fills the
  // page exactly is not pushed to the next one.
  bool fits(double h) const { return y_ + h <= bottom_ + 0.5; }

  void stroke(QPointF a, QPointF b, double width_pt, const QColor& color) {
    QPen pen(color);
    pen.setWidthF(pt(width_pt));
    // Flat caps end the line exactly at its end points, so cell rules do not stick out past the
    // table's edge.
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
    p_.drawLine(a, b);
  }

  // Draws laid-out lines from `top`, each `leading` high, aligned within [x, x + w].
  void draw_lines(const std::vector<Line>& lines, std::size_t from, std::size_t to, double x,
                  double w, double top, double leading, const Measurer& m, Qt::Alignment align,
                  const QColor& color) {
    p_.setPen(color);
    for (std::size_t k = from; k < to; ++k) {
      const Line& line = lines[k];
      double lx = x;
      if (align & Qt::AlignRight) lx = x + w - line.width;
      else if (align & Qt::AlignHCenter) lx = x + (w - line.width) / 2;
      // The baseline comes from the regular face whatever the words look like, so bold and italic
      // words on a line stand level.
      const QFontMetricsF& fm = m.metrics(false, false);
      // Centres the text's height within the leading: with leading 200, ascent 120 and descent 40,
      // half of the spare 40 goes above and the baseline lies 140 below the top.
      const double base = top + (leading - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
      for (std::size_t j = 0; j < line.words.size(); ++j) {
        const Word& word = line.words[j];
        double fx = lx;
        for (const Frag& f : word.frags) {
          p_.setFont(m.font(f.bold, f.italic));
          p_.setPen(f.color.value_or(color));
          p_.drawText(QPointF(fx, base), f.text);
          fx += f.width;
        }
        lx += word.width + (j + 1 < line.words.size() ? word.space_after : 0);
      }
      top += leading;
    }
  }

  std::vector<Line> paragraph_lines(const Document::Paragraph& para, const Measurer& m) const {
    const auto runs = parse_markup(para.markup, para.style.bold, para.style.italic);
    return break_lines(split_words(runs, m), width_, m);
  }

  // Height of what must share a page with a keep-with-next paragraph: the next item's first line
  // or a table's header and first row.
  double first_chunk(const Document::Item* item) {
    if (!item) return 0;
    if (auto* para = std::get_if<Document::Paragraph>(item)) {
      // One line is enough here: the following paragraph may itself break across pages after it.
      return pt(para->style.space_before_pt + para->style.leading_pt);
    }
    if (auto* table = std::get_if<Table>(item)) {
      double h = 0;
      // The table is laid out again when it is placed, so cell_style can be called more than once
      // for row 0 and has to give the same answer each time.
      if (!table->header.empty()) h += layout_row(*table, table->header, true, 0).height;
      if (!table->rows.empty()) h += layout_row(*table, table->rows[0], false, 0).height;
      return h;
    }
    return 0;
  }

  void place(const Document::Space& s, const Document::Item*) {
    // A gap at the top of a page is dropped, so text there starts at the margin.
    if (at_top_) return;
    y_ += mm(s.mm);
    // A gap does not carry over to the next page: it ends at the bottom edge, and the next line
    // finds no room and starts a new page.
    if (y_ > bottom_) y_ = bottom_;
  }

  void place(const Document::PageBreak&, const Document::Item*) {
    // A page with nothing on it yet is used as it is, so two breaks in a row do not leave a blank
    // page.
    if (!at_top_) new_page();
  }

  void place(const Document::Paragraph& para, const Document::Item* next) {
    const ParagraphStyle& st = para.style;
    const Measurer& m = measurer(st.size_pt);
    const auto lines = paragraph_lines(para, m);
    // A paragraph with no lines also takes none of its space before or after.
    if (lines.empty()) return;
    const double lead = pt(st.leading_pt);
    double before = at_top_ ? 0 : pt(st.space_before_pt);
    if (st.keep_with_next && !at_top_) {
      // The whole paragraph, its spacing and the first piece of the next item have to fit
      // together, or all of it moves. At the top of a page this is skipped, as a new page would
      // offer no more room.
      const double whole = before + lead * lines.size() + pt(st.space_after_pt) + first_chunk(next);
      if (!fits(whole)) {
        new_page();
        before = 0;
      }
    }
    y_ += before;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Lines are placed one at a time, so a long paragraph flows over pages. The at_top_ test
      // makes a line taller than the page be drawn anyway instead of leaving an empty page behind.
      if (!fits(lead) && !at_top_) new_page();
      draw_lines(lines, k, k + 1, left_, width_, y_, lead, m, st.align, st.color);
      y_ += lead;
      at_top_ = false;
    }
    y_ += pt(st.space_after_pt);
  }

  RowBox layout_row(const Table& t, const std::vector<QString>& texts, bool header,
                    std::size_t row) const {
    const TableStyle& ts = t.style;
    RowBox box;
    if (header) {
      box.background = ts.header_background;
    } else if (!ts.row_backgrounds.empty()) {
      // The colours repeat by the row's index in the table, not on the page: with two colours rows
      // 0, 2 and 4 share the first, and the pattern carries on over a page break.
      box.background = ts.row_backgrounds[row % ts.row_backgrounds.size()];
    }
    double tallest = 0;
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      const TableColumn& col = t.columns[c];
      CellBox cell;
      cell.size_pt = ts.size_pt;
      if (header) {
        cell.bold = ts.header_bold;
        cell.color = ts.header_color;
        cell.align = col.header_align;
      } else {
        // Settings are layered: the column's body style first, then whatever cell_style sets for
        // this cell, then the table's defaults for what is still open.
        CellStyle cs = col.body;
        if (t.cell_style) {
          const CellStyle o = t.cell_style(row, c);
          if (o.background) cs.background = o.background;
          if (o.color) cs.color = o.color;
          if (o.bold) cs.bold = o.bold;
          if (o.size_pt) cs.size_pt = o.size_pt;
          if (o.align) cs.align = o.align;
        }
        cell.bold = cs.bold.value_or(false);
        cell.color = cs.color.value_or(ts.body_color);
        cell.size_pt = cs.size_pt.value_or(ts.size_pt);
        cell.align = cs.align.value_or(col.align);
        cell.background = cs.background;
      }
      // A short row is filled up with empty cells, and texts beyond the last column are ignored.
      const QString text = c < texts.size() ? texts[c] : QString();
      const Measurer& m = measurer(cell.size_pt);
      const double inner = mm(col.width_mm) - pt(ts.pad_left_pt + ts.pad_right_pt);
      // Cell text is taken literally, not as markup, so "<b>" appears as written; a newline still
      // starts a new line.
      const std::vector<Run> runs{{text, cell.bold, false, false}};
      // A header keeps every word of its column's name: it wraps even where the body does not.
      const bool wraps = ts.wrap || header;
      // The huge width leaves only forced breaks in a cell that may not wrap; each of its lines is
      // then cut at the column's edge.
      cell.lines = break_lines(split_words(runs, m), wraps ? inner : 1e12, m);
      if (!wraps)
        for (Line& line : cell.lines) elide_line(line, inner, m);
      // An empty cell counts as one line, so an empty row keeps its height. The factor 1.2 is
      // repeated in split_row and draw_row and has to stay the same there, or the text would not
      // match the row's height.
      const double h = pt(cell.size_pt * 1.2) * std::max<std::size_t>(1, cell.lines.size());
      tallest = std::max(tallest, h);
      box.cells.push_back(std::move(cell));
    }
    box.height = tallest + pt(ts.pad_top_pt + ts.pad_bottom_pt);
    return box;
  }

  // Keeps in `row` the lines of each cell that fit in `avail` and returns the row of the rest;
  // nothing when some cell cannot keep even one line.
  std::optional<RowBox> split_row(const Table& t, RowBox& row, double avail) const {
    const double pads = pt(t.style.pad_top_pt + t.style.pad_bottom_pt);
    const double inner = avail - pads;
    // Copied so that the remainder keeps the cells' colours, sizes and alignment; only the lines
    // are divided below.
    RowBox rest = row;
    double kept_h = 0, rest_h = 0;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      CellBox& cell = row.cells[c];
      const double lead = pt(cell.size_pt * 1.2);
      // Whole lines only: with 700 available, 100 of padding and lines of 200, the remaining 600
      // hold three.
      const std::size_t keep = inner > 0 ? static_cast<std::size_t>(inner / lead) : 0;
      if (keep == 0) return std::nullopt;
      auto& tail = rest.cells[c].lines;
      if (cell.lines.size() > keep) {
        tail.assign(cell.lines.begin() + static_cast<std::ptrdiff_t>(keep), cell.lines.end());
        cell.lines.resize(keep);
      } else {
        // A cell that is finished stays in the remainder without lines, so the later cells keep
        // their columns.
        tail.clear();
      }
      kept_h = std::max(kept_h, lead * std::max<std::size_t>(1, cell.lines.size()));
      rest_h = std::max(rest_h, lead * std::max<std::size_t>(1, tail.size()));
    }
    row.height = kept_h + pads;
    rest.height = rest_h + pads;
    return rest;
  }

  void draw_row(const Table& t, const RowBox& row, double x0, bool first_in_part) {
    const TableStyle& ts = t.style;
    double total_w = 0;
    for (const auto& col : t.columns) total_w += mm(col.width_mm);
    // Painted from back to front: row background, cell background, text, then rules. Another order
    // would cover the text or the rules.
    if (row.background) p_.fillRect(QRectF(x0, y_, total_w, row.height), *row.background);
    double x = x0;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      const CellBox& cell = row.cells[c];
      const double w = mm(t.columns[c].width_mm);
      if (cell.background) p_.fillRect(QRectF(x, y_, w, row.height), *cell.background);
      const double lead = pt(cell.size_pt * 1.2);
      const double block = lead * cell.lines.size();
      const double inner_h = row.height - pt(ts.pad_top_pt + ts.pad_bottom_pt);
      // Half of the spare height goes above the text: a block of 200 in an inner height of 600
      // starts 200 further down.
      const double top = y_ + pt(ts.pad_top_pt) + (ts.valign_middle ? (inner_h - block) / 2 : 0);
      const Measurer& m = measurer(cell.size_pt);
      draw_lines(cell.lines, 0, cell.lines.size(), x + pt(ts.pad_left_pt),
                 w - pt(ts.pad_left_pt + ts.pad_right_pt), top, lead, m, cell.align, cell.color);
      x += w;
    }
    if (ts.inner_width_pt > 0) {
      // The first row of a part gets no rule above it, because the outline's top edge runs there.
      if (!first_in_part) stroke({x0, y_}, {x0 + total_w, y_}, ts.inner_width_pt, ts.inner_color);
      double cx = x0;
      for (std::size_t c = 0; c + 1 < t.columns.size(); ++c) {
        cx += mm(t.columns[c].width_mm);
        stroke({cx, y_}, {cx, y_ + row.height}, ts.inner_width_pt, ts.inner_color);
      }
    }
    y_ += row.height;
    at_top_ = false;
  }

  void outline(const Table& t, double x0, double w, double part_top) {
    // The box spans from the part's start to y_, so it has to be drawn before new_page resets y_.
    if (t.style.outline_width_pt <= 0 || y_ <= part_top) return;
    QPen pen(t.style.outline_color);
    pen.setWidthF(pt(t.style.outline_width_pt));
    pen.setJoinStyle(Qt::MiterJoin);
    p_.setPen(pen);
    // Without this the rectangle could be filled and cover the rows already drawn.
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(QRectF(x0, part_top, w, y_ - part_top));
  }

  void place(const Table& t, const Document::Item*) {
    if (t.columns.empty()) return;
    double total_w = 0;
    for (const auto& col : t.columns) total_w += mm(col.width_mm);
    // Centres the table between the margins; one wider than the text area sticks out equally on
    // both sides.
    const double x0 = left_ + (width_ - total_w) / 2;
    const bool has_header = !t.header.empty();
    const RowBox header = has_header ? layout_row(t, t.header, true, 0) : RowBox{};
    std::vector<RowBox> rows;
    rows.reserve(t.rows.size());
    for (std::size_t r = 0; r < t.rows.size(); ++r) rows.push_back(layout_row(t, t.rows[r], false, r));
    if (!has_header && rows.empty()) return;

    // Checked together so that the header is not left at the foot of a page with its first row on
    // the next.
    const double start = header.height + (rows.empty() ? 0 : rows[0].height);
    if (!fits(start) && !at_top_) new_page();
    // Read only after the possible page change, as the outline starts here.
    double part_top = y_;
    bool first = true;
    if (has_header) {
      draw_row(t, header, x0, true);
      first = false;
    }
    // Rows placed on this page besides the header; a page never holds the header alone.
    int on_page = 0;
    auto next_page = [&] {
      // The part on the old page is outlined first, while part_top and y_ still describe it.
      outline(t, x0, total_w, part_top);
      new_page();
      part_top = y_;
      first = true;
      on_page = 0;
      if (has_header && t.repeat_header) {
        draw_row(t, header, x0, true);
        first = false;
      }
    };
    for (RowBox& row : rows) {  // each row is placed once; splitting may consume it
      // With no row on the page yet, moving on would gain no room, so the row goes to the cutting
      // loop instead.
      if (!fits(row.height) && on_page > 0) next_page();
      // A row taller than what is left of a fresh page is cut between its lines and goes on over
      // the next pages, so that no text runs into the footer or off the page.
      while (!fits(row.height)) {
        std::optional<RowBox> rest = split_row(t, row, bottom_ - y_);
        if (!rest) break;  // not even one line fits: draw it whole
        draw_row(t, row, x0, first);
        // The remainder becomes the row to place and shrinks with each pass: ten lines on pages
        // that hold four are drawn as 4, 4 and 2.
        row = std::move(*rest);
        next_page();
      }
      draw_row(t, row, x0, first);
      first = false;
      ++on_page;
    }
    outline(t, x0, total_w, part_top);
  }

  const Document& doc_;
  QPdfWriter& writer_;
  QPainter& p_;
  double top_ = 0, bottom_ = 0, left_ = 0, width_ = 0;
  double y_ = 0;
  // Cleared once a line or a table row is drawn and set again by new_page; spacing and page breaks
  // depend on it.
  bool at_top_ = true;
  int page_ = 1;
  mutable std::map<double, std::unique_ptr<Measurer>> measurers_;
};

QByteArray Document::render(int* pages) const {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  int count = 0;
  {
    // The writer lives in this inner block so that it is destroyed, and done with the buffer,
    // before the bytes are read.
    QPdfWriter writer(&buffer);
    const QSizeF size(page_.width_mm, page_.height_mm);
    const QPageSize a4(QPageSize::A4);
    // A page of A4 size is passed as the named format, other sizes as a custom one.
    writer.setPageSize(a4.size(QPageSize::Millimeter) == size
                           ? a4
                           : QPageSize(size, QPageSize::Millimeter));
    // Renderer applies the margins itself; margins here as well would shift the whole page.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Has to equal the kDpi used by mm and pt, or everything on the page would be scaled wrongly.
    writer.setResolution(kDpi);
    writer.setTitle(title_);
    writer.setCreator(QStringLiteral("Velkora"));
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("PDF yazıcısı başlatılamadı.");
    try {
      Renderer renderer(*this, writer, painter);
      count = renderer.run();
    } catch (...) {
      // Ends the painting while the writer and its buffer still exist, then passes the error on to
      // the caller.
      painter.end();
      throw;
    }
    // A failure while finishing is reported as an error, so incomplete bytes are not returned as a
    // document.
    if (!painter.end()) throw std::runtime_error("PDF tamamlanamadı.");
  }
  if (pages) *pages = count;
  return buffer.data();
}

void save_pdf(const std::filesystem::path& out, const QByteArray& bytes) {
  const std::filesystem::path folder = out.parent_path();
  // A bare file name has no parent folder and needs none created.
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw std::runtime_error("Klasör oluşturulamadı: " + folder.string() + " (" + ec.message() + ")");
  }
  // The view only borrows the bytes, which stay alive for the length of the call; the size is
  // passed along, because PDF data can contain zero bytes.
  write_file_atomic(out, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace velkora::platform::pdf
