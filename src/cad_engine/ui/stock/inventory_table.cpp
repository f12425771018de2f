/*
 * Turns stock card records into the rows of a model-backed inventory table, and movement records
 * into the items of a plain table. Card data goes one way: each record becomes a flat row, the row
 * yields its search text and its share of the summary, and the finished rows are then handed to
 * the model in one reset. The view holds no cell text of its own; it asks the model, which formats
 * a cell from its row on each request. Rows, highlight marks and returned search texts share one
 * index, so a search text found at position i belongs to table row i until the next fill.
 */
#include "cad_engine/ui/stock/inventory_table.h"

#include <QDate>

#include <cmath>

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableWidget>

#include "cad_engine/stock/project_names.h"
#include "cad_engine/ui/stock/stock_layout.h"
#include "platform/text_forms.h"

namespace velkora::ui {

using stock::Record;

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Indexed by column number, so the order must agree with the kCol constants and the length with
// kColumns. The texts are UTF-8 and are decoded as such in headerData.
const char* const kHeaders[] = {"ID", "Kod", "Barkod", "Ad", "Miktar", "Birim", "Min", "Birim ₺"};
constexpr int kColumns = 8;

bool is_number_column(int c) { return c == kColQty || c == kColMin || c == kColPrice; }

QTableWidgetItem* cell(const std::string& text, bool numeric) {
  auto* it = new QTableWidgetItem(qs(text));
  if (numeric) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return it;
}

// Switches repainting off for one fill, and back on however the fill ends.
class UpdatesOff {
 public:
  explicit UpdatesOff(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
  ~UpdatesOff() { w_->setUpdatesEnabled(true); }
  // A copy would switch repainting back on when it was destroyed, while the first guard is still
  // meant to hold it off.
  UpdatesOff(const UpdatesOff&) = delete;
  UpdatesOff& operator=(const UpdatesOff&) = delete;

 private:
  QWidget* w_;
};

}  // namespace

// ---- rows ------------------------------------------------------------------------------------

InventoryRow inventory_row(const Record& item) {
  InventoryRow r;
  r.id = stock::field_text(item, "id");
  r.code = stock::field_text(item, "code");
  r.barcode = stock::field_text(item, "barcode");
  r.name = stock::field_text(item, "name");
  r.unit = stock::field_text(item, "unit");
  r.numbers = card_numbers(item);
  // Worked out once here, from the same numbers the row shows, so colour, critical filter and
  // summary count cannot disagree.
  r.critical = is_table_critical(r.numbers);
  return r;
}

// ---- model -----------------------------------------------------------------------------------

InventoryModel::InventoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void InventoryModel::set_rows(std::vector<InventoryRow> rows) {
  // Allocated before the reset begins: if this throws, the model is untouched and no reset is left
  // open. Between begin and end there are only swaps, which keep both vectors the same length.
  std::vector<std::uint8_t> marks(rows.size(), 0);
  beginResetModel();
  rows_.swap(rows);
  highlighted_.swap(marks);
  endResetModel();
  // The old rows go after the reset, outside the model's notifications.
}

bool InventoryModel::is_critical(int row) const {
  return in_range(row) && rows_[static_cast<std::size_t>(row)].critical;
}

bool InventoryModel::is_highlighted(int row) const {
  return in_range(row) && highlighted_[static_cast<std::size_t>(row)];
}

void InventoryModel::set_highlighted(int row, bool on) {
  if (!in_range(row)) return;
  std::uint8_t& m = highlighted_[static_cast<std::size_t>(row)];
  // An unchanged mark sends no signal, so a search may set every row again without causing
  // repaints.
  if (m == static_cast<std::uint8_t>(on)) return;
  m = static_cast<std::uint8_t>(on);
  emit dataChanged(index(row, 0), index(row, kColumns - 1), {Qt::BackgroundRole});
}

std::string InventoryModel::cell_text(int row, int column) const {
  if (!in_range(row)) return {};
  const InventoryRow& r = rows_[static_cast<std::size_t>(row)];
  switch (column) {
    case kColId: return r.id;
    case kColCode: return r.code;
    case kColBarcode: return r.barcode;
    case kColName: return r.name;
    case kColQty: return _fmt_qty_user(r.numbers.qty);
    case kColUnit: return r.unit;
    case kColMin: return _fmt_qty_user(r.numbers.min);  // a whole number: shown without decimals
    case kColPrice: return platform::format_fixed(r.numbers.price, 2);
    default: return {};
  }
}

int InventoryModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows, a cell has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int InventoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant InventoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !in_range(index.row())) return {};
  const auto row = static_cast<std::size_t>(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return qs(cell_text(index.row(), index.column()));
    case Qt::TextAlignmentRole:
      if (is_number_column(index.column())) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::BackgroundRole:
      // Tested before the critical flag, so a row that is both shows the search colour and falls
      // back to the critical one once the mark is cleared.
      if (highlighted_[row]) return kSearchMatchColor;
      if (rows_[row].critical) return kCriticalRowColor;
      return {};
    default:
      return {};
  }
}

QVariant InventoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
    return QString::fromUtf8(kHeaders[section]);
  // Vertical headers and other roles go to Qt's default, which numbers rows from 1.
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags InventoryModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- view ------------------------------------------------------------------------------------

InventoryTableView::InventoryTableView(QWidget* parent) : QTableView(parent), model_(new InventoryModel(this)) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QString InventoryTableView::cell_text(int row, int column) const { return qs(model_->cell_text(row, column)); }

void InventoryTableView::focus_row(int row) {
  if (row < 0 || row >= rowCount()) return;
  // The first shown cell: the "ID" column is hidden, and Qt neither scrolls to a hidden column
  // nor keeps a keyboard position in one.
  const QModelIndex first = model_->index(row, kColCode);
  setCurrentIndex(first);
  scrollTo(first);
}

// ---- filling ---------------------------------------------------------------------------------

std::string row_search_text(const InventoryRow& row) {
  std::string out;
  // Room for the three fields and two blanks. Only an estimate, since lower-casing non-ASCII text
  // can change its byte length.
  out.reserve(row.code.size() + row.barcode.size() + row.name.size() + 2);
  // One text per card of a large store: plain ASCII is lower-cased in place, the rest by the
  // shared Unicode rule.
  const auto add = [&](const std::string& s) {
    // Decided per field: in UTF-8 every byte of a non-ASCII character is 0x80 or above, so one
    // such byte sends the whole field to the Unicode rule.
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) {
      out += stock::lower_text(s);
      return;
    }
    for (char c : s) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // The blanks are added for empty fields too: code "AB1", no barcode and name "Kablo" give "ab1
  // kablo" with two blanks.
  add(row.code);
  out += ' ';
  add(row.barcode);
  out += ' ';
  add(row.name);
  return out;
}

InventoryFill fill_inventory_table(InventoryTableView* table, const std::vector<Record>& items,
                                   bool critical_only) {
  InventoryFill out;
  std::vector<InventoryRow> rows;
  // Reserved only when every card is shown; the number of critical cards is not known before the
  // pass.
  if (!critical_only) {
    rows.reserve(items.size());
    out.search_texts.reserve(items.size());
  }
  for (const Record& it : items) {
    InventoryRow r = inventory_row(it);
    if (critical_only && !r.critical) continue;
    // Must come before the row is moved away below.
    out.search_texts.push_back(row_search_text(r));
    ++out.summary.rows;
    out.summary.critical += r.critical ? 1 : 0;
    // Sums the shown rows only: quantity 3 at price 2.5 adds 7.5, and a card skipped by the filter
    // adds nothing.
    out.summary.value += r.numbers.qty * r.numbers.price;
    rows.push_back(std::move(r));
  }
  // Silences the selection model, not the inventory model, so the view still receives the reset
  // and redraws.
  const QSignalBlocker block(table->selectionModel());
  table->inventory()->set_rows(std::move(rows));
  return out;
}

// A stored "yyyy-MM-dd" date as users read it, "05.01.2027"; any other text as it stands.
static std::string shown_date(const std::string& stored) {
  // Text that does not fit the pattern or names no real day, such as "2027-02-30", gives an
  // invalid date and is returned unchanged.
  const QDate d = QDate::fromString(QString::fromStdString(stored), QStringLiteral("yyyy-MM-dd"));
  return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")).toStdString() : stored;
}

void fill_movement_table(QTableWidget* table, const std::vector<Record>& movements) {
  const std::size_t n = movements.size() < static_cast<std::size_t>(kMovementRowsShown)
                            ? movements.size()
                            : static_cast<std::size_t>(kMovementRowsShown);
  UpdatesOff guard(table);
  // Going through zero deletes the old items, so no cell of the previous fill survives.
  table->setRowCount(0);
  table->setRowCount(static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const Record& m = movements[i];
    const int row = static_cast<int>(i);
    const std::optional<double> price = stock::field_number(m, "unit_price");
    table->setItem(row, 0, cell(shown_date(stock::field_text(m, "date")), false));
    table->setItem(row, 1, cell(stock::field_text(m, "item_code"), false));
    table->setItem(row, 2, cell(stock::field_text(m, "type"), false));
    // The key is tested first because at() throws when it is missing; such a movement shows "0".
    const bool has_qty = m.is_object() && m.contains("qty");
    table->setItem(row, 3, cell(has_qty ? _fmt_qty_user(m.at("qty")) : std::string("0"), true));
    // A missing or non-finite price shows as zero with two decimals.
    table->setItem(row, 4, cell(platform::format_fixed(price && std::isfinite(*price) ? *price : 0.0, 2), true));
    table->setItem(row, 5, cell(stock::movement_display_project("", stock::field_text(m, "ref")), false));
  }
}

}  // namespace velkora::ui
