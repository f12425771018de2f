#pragma once
// The question a box pick asks when its box holds several kinds of symbols: one tick box per
// block name, all ticked at the start, each ticked kind becoming a group of its own.
#include <vector>

#include <QDialog>

#include "cad_engine/takeoff/symbol_picking.h"

class QCheckBox;

namespace velkora::app {

class TemplateChooserDialog : public QDialog {
  Q_OBJECT
 public:
  TemplateChooserDialog(std::vector<takeoff::BlockGroup> groups, QWidget* parent = nullptr);

  // The ticked kinds with their references, in the dialog's order.
  std::vector<takeoff::BlockGroup> chosen() const;
  // The tick boxes, one per kind, in the dialog's order.
  const std::vector<QCheckBox*>& boxes() const { return boxes_; }

 private:
  void set_all(bool on);

  std::vector<takeoff::BlockGroup> groups_;
  std::vector<QCheckBox*> boxes_;
};

}  // namespace velkora::app
