#pragma once
// A second look at a calculated takeoff in four tabs: summary badges with a per-item table, the
// region-by-item matrix, the top items, and the stock-match state of every item. Built once from
// the export payload it is given (a snapshot: it is never refreshed and never calls back into
// the window).
#include <QDialog>
#include <QString>

#include "cad_engine/reports/analytics.h"

class QFrame;
class QTabWidget;
class QWidget;

namespace velkora::ui {

class MetrajAnalyticsDialog : public QDialog {
  Q_OBJECT

 public:
  // A payload that is not a mapping counts as an empty one. Modal, 900 x 620.
  explicit MetrajAnalyticsDialog(const reports::AnalyticsJson& payload, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }

 private:
  void _build_ui();
  QWidget* _build_summary_tab();
  QWidget* _build_region_tab();
  QWidget* _build_top_tab();
  QWidget* _build_match_tab();
  // A small panel with a title above a value; `accent` adds a coloured bottom edge.
  QFrame* _badge(const QString& title, const QString& value, const QString& accent = QString());

  reports::AnalyticsJson payload_;
  QTabWidget* tabs_ = nullptr;
};

}  // namespace velkora::ui
