#pragma once
// The tab "📥 Veri Aktarımı": every stock card out to an Excel, CSV or JSON file, and cards in
// from such files with one of three merge strategies, with the counts of the stock and a log of
// this session's operations. It reaches the stock only through the stock tab's bulk interface.
#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "cad_engine/stock/stock_bulk.h"
#include "cad_engine/stock/stock_record.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velkora::ui {

class DepoTab;
class Prompts;

class DepoIOTab : public QWidget {
  Q_OBJECT
 public:
  enum class Format { excel, csv, json };

  // Builds the tab on the stock tab `depo_tab` (required), follows its stock_changed with the
  // counts and shows them at once. The real dialogs until set_prompts.
  explicit DepoIOTab(DepoTab* depo_tab, QWidget* parent = nullptr);
  ~DepoIOTab() override;

  void set_prompts(std::shared_ptr<Prompts> prompts);

  // The counts line from the stock tab's snapshot (0 and 0 when that fails).
  void _refresh_counts();
  // The six buttons' actions. A failure that the tab does not explain in a box goes to the crash
  // reporter; the program keeps running.
  void export_file(Format format);
  void import_file(Format format);
  // Hands read rows to the stock tab with the chosen strategy (asking first for "replace_all")
  // and reports the counts; `source` names the file, "CSV (depo.csv)". The rows are worked out
  // off the GUI thread with a progress box that can cancel: a cancelled or unsaved import leaves
  // the stock as it was.
  void _apply_import(const stock::BulkRows& rows, const QString& source);
  void _apply_import(const std::vector<stock::Record>& rows, const QString& source);

  QLabel* counts_label() const { return counts_label_; }
  QPlainTextEdit* log_view() const { return log_; }
  QComboBox* strategy_combo() const { return strategy_; }
  QPushButton* export_button(Format f) const { return export_buttons_[static_cast<int>(f)]; }
  QPushButton* import_button(Format f) const { return import_buttons_[static_cast<int>(f)]; }

 private:
  void build_ui();
  void wire();
  void append_log(const QString& line);
  // Runs one button's action; anything it lets escape is handed to the crash reporter.
  void guarded(const char* action, const std::function<void()>& body);
  Prompts& prompts();

  QPointer<DepoTab> depo_;
  std::shared_ptr<Prompts> prompts_;

  QLabel* counts_label_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QComboBox* strategy_ = nullptr;
  QPushButton* export_buttons_[3] = {};
  QPushButton* import_buttons_[3] = {};
};

}  // namespace velkora::ui
