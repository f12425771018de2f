#pragma once
// The modeless "Katmanlar" dialog: one row per layer of the scene with a visibility check box,
// and two bulk buttons. Built on first use; rows rebuilt when opened or by a bulk button.
#include <QPointer>
#include <QString>

#include <QDialog>
class QLayout;
class QVBoxLayout;
class QWidget;

namespace velkora::app {

class MainWindow;

class LayersDialog {
 public:
  explicit LayersDialog(MainWindow& w) : w_(w) {}

  void _open_layers_dialog();
  void _ensure_layers_dialog();
  void _rebuild_layer_panel();
  static void _clear_layout(QLayout* layout);
  void _on_layer_checkbox(const QString& name, bool checked);
  void _show_all_layers();
  void _hide_all_layers();

  QDialog* _layers_dialog() const { return dialog_; }
  QWidget* _layer_panel_host() const { return host_; }
  QVBoxLayout* _layer_list_layout() const { return list_; }

 private:
  void set_all(bool visible);

  MainWindow& w_;
  QPointer<QDialog> dialog_;
  QPointer<QWidget> host_;
  QVBoxLayout* list_ = nullptr;
};

}  // namespace velkora::app
