/*
 * Builds a bare widget whose only setup is its object name.
 */
#include "app/pending_page.h"

namespace velkora::app {

PendingPage::PendingPage(const QString& object_name, QWidget* parent) : QWidget(parent) {
  setObjectName(object_name);
}

}  // namespace velkora::app
