#include "app/metraj_calculation.h"

#include <QGroupBox>

#include "app/main_window.h"

namespace velkora::app {

void MetrajCalculation::_mark_metraj_stale() {
  w_.scene()._calculated_results = nullptr;
  w_.widgets()._metraj_report_group->hide();
}

}  // namespace velkora::app
