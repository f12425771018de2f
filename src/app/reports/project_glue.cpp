#include "app/reports/project_glue.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include <QDateTime>

#include "app/main_window.h"
#include "app/reports/project_state_forms.h"
#include "app/reports/recent_projects_menu.h"
#include "app/shell/prompts.h"
#include "app/shell/text_util.h"
#include "cad_engine/reports/project_package.h"
#include "cad_engine/ui/background_job.h"
#include "cad_engine/view/gl_view.h"
#include "platform/paths.h"
#include "platform/text_forms.h"

namespace velkora::app {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

const QString kBusyText = QStringLiteral("Şu anda bir DXF yüklenmeye devam ediyor. Lütfen bitmesini bekleyin.");
const QString kFilter = QStringLiteral("qirana proje paketi (*") + QString::fromUtf8(reports::PACKAGE_EXTENSION.data(),
                                                                                     static_cast<int>(reports::PACKAGE_EXTENSION.size())) +
                        QStringLiteral(")");

fs::path fs_path(const QString& p) { return fs::path(p.toStdString()); }
QString q_path(const fs::path& p) { return QString::fromStdString(p.string()); }
QString detail(const std::exception& e) { return QString::fromUtf8(e.what()); }
// A box's lead line with the error's text under it.
QString with_detail(const QString& lead, const std::exception& e) {
  return lead + QStringLiteral("\n\nTeknik ayrıntı: ") + detail(e);
}

// The drawing path a lite package recorded, when it names one.
std::optional<std::string> manifest_source_path(const ordered_json& manifest) {
  if (!manifest.is_object()) return std::nullopt;
  const auto dxf = manifest.find("dxf");
  if (dxf == manifest.end() || !dxf->is_object()) return std::nullopt;
  const auto src = dxf->find("source_path");
  if (src == dxf->end() || !src->is_string() || src->get<std::string>().empty()) return std::nullopt;
  return src->get<std::string>();
}

bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

ordered_json ProjectGlue::_collect_project_state() const {
  const SceneState& s = w_.scene();
  ProjectSnapshot snap;
  if (const std::optional<QString> drawing = w_.current_drawing_path()) snap.drawing_path = ss(*drawing);
  if (BootstrapGLView* gl = w_._gl()) snap.camera = gl->camera_state();
  for (const auto& e : s._selection_groups) snap.groups.push_back(e.group);
  snap.regions = s._region_defs;
  snap.calculated_results = s._calculated_results;
  snap.general_floor_mult = s._general_floor_mult;
  snap.general_apartment_mult = s._general_apartment_mult;
  snap.region_active_idx = s._region_active_idx;
  return compose_project_state(snap);
}

void ProjectGlue::_on_project_save_clicked() {
  Prompts& prompts = w_.prompts();
  // While a load runs the drawing path already names the new drawing while the groups on screen
  // still belong to the old one: a package saved now would pair the two.
  if (w_.is_loading()) {
    prompts.information(&w_, QStringLiteral("Proje kaydet"), kBusyText);
    return;
  }
  const std::optional<QString> drawing_path = w_.current_drawing_path();
  if (!drawing_path) {
    prompts.information(&w_, QStringLiteral("Proje kaydet"),
                        QStringLiteral("Önce bir DXF dosyası açıp seçimlerinizi yapın."));
    return;
  }
  const fs::path drawing = fs_path(*drawing_path);
  std::string stem = drawing.stem().string();
  if (stem.empty()) stem = "proje";
  const QString default_name = qs(stem) + QLatin1Char('_') +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                               qs(std::string(reports::PACKAGE_EXTENSION));
  const QString proposed = _current_project_path ? *_current_project_path : q_path(drawing.parent_path() / ss(default_name));
  const QString chosen = prompts.save_file(&w_, QStringLiteral("Projeyi kaydet"), proposed, kFilter,
                                           qs(std::string(reports::PACKAGE_EXTENSION.substr(1))));
  if (chosen.isEmpty()) return;

  // The package always ends in ".qelm": a name chosen with another ending is written beside it
  // under the package's ending, and a file already there is replaced only when the user agrees.
  const fs::path target = reports::package_target_path(fs_path(chosen));
  std::error_code ec;
  if (target != fs_path(chosen) && fs::exists(fs::symlink_status(target, ec))) {
    const bool replace = prompts.confirm(
        &w_, Prompts::Confirm::Destructive, QStringLiteral("Projeyi kaydet"),
        QStringLiteral("<b>") + q_path(target.filename()).toHtmlEscaped() + QStringLiteral("</b> zaten var."),
        QStringLiteral("Proje paketleri her zaman ") + qs(std::string(reports::PACKAGE_EXTENSION)) +
            QStringLiteral(" uzantısıyla kaydedilir; bu dosyanın yerine yazılsın mı?"),
        QStringLiteral("Değiştir"), QStringLiteral("İptal"));
    if (!replace) return;
  }

  fs::path written;
  try {
    const ordered_json state = _collect_project_state();
    reports::PackOptions opts;
    opts.dxf_path = drawing;
    opts.app_version = kProjectAppVersion;
    // Reading, hashing and compressing a large drawing takes seconds: off the GUI thread.
    ui::run_background_job(&w_, QStringLiteral("Proje kaydediliyor…"),
                           [&] { written = reports::pack_project(target, state, opts); });
  } catch (const reports::ProjectSizeError& e) {
    prompts.warning(&w_, QStringLiteral("Proje çok büyük"),
                    with_detail(QStringLiteral("DXF dosyası gömme sınırını aşıyor."), e));
    return;
  } catch (const std::exception& e) {
    prompts.critical(&w_, QStringLiteral("Proje kaydetme hatası"),
                     with_detail(QStringLiteral("Proje paketi yazılamadı."), e) +
                         QStringLiteral("\n\nYapılacaklar:\n• Hedef klasöre yazma izniniz olduğundan emin olun\n"
                                        "• Aynı dosya başka bir programda açıksa kapatın"));
    return;
  }

  _current_project_path = q_path(written);
  if (const auto size = platform::file_size(written)) {
    const double kb = platform::round_half_even(static_cast<double>(*size) / 1024.0);
    w_.show_status(QStringLiteral("Proje kaydedildi: ") + q_path(written.filename()) + QStringLiteral("  (") +
                       qs(platform::format_int(static_cast<std::int64_t>(kb))) + QStringLiteral(" KB)"),
                   10000);
  }
  w_.recent_projects_menu()._record_recent_project(q_path(written));
}

void ProjectGlue::_on_project_open_clicked() {
  const QString start = _current_project_path ? q_path(fs_path(*_current_project_path).parent_path())
                                              : q_path(platform::home_dir());
  const QString path = w_.prompts().open_file(&w_, QStringLiteral("Proje aç"), start, kFilter);
  if (path.isEmpty()) return;
  _open_project_path(path);
}

void ProjectGlue::_open_project_path(const QString& path) {
  Prompts& prompts = w_.prompts();
  if (w_.is_loading()) {
    prompts.information(&w_, QStringLiteral("Proje aç"), kBusyText);
    return;
  }

  // 1. The package, checked whole before anything changes.
  std::optional<reports::ProjectPackage> pkg;
  try {
    const fs::path src = fs_path(path);
    ui::run_background_job(&w_, QStringLiteral("Proje açılıyor…"), [&] { pkg.emplace(reports::unpack_project(src)); });
  } catch (const reports::ProjectVersionError& e) {
    prompts.critical(&w_, QStringLiteral("Sürüm uyumsuzluğu"),
                     with_detail(QStringLiteral("Proje paketi bu uygulama sürümüyle uyumsuz."), e));
    return;
  } catch (const reports::ProjectIOError& e) {
    // A damaged package says so; a missing one (or one over a reading limit) speaks for itself.
    const bool damaged = dynamic_cast<const reports::ProjectFormatError*>(&e) != nullptr ||
                         dynamic_cast<const reports::ProjectIntegrityError*>(&e) != nullptr;
    prompts.critical(&w_, QStringLiteral("Proje açılamadı"),
                     damaged ? with_detail(QStringLiteral("Proje paketi bozuk görünüyor."), e) : detail(e));
    return;
  } catch (const std::exception& e) {
    prompts.critical(&w_, QStringLiteral("Proje açılamadı"), detail(e));
    return;
  }

  // 2. Its drawing.
  fs::path drawing;
  if (pkg->has_embedded_dxf()) {
    const fs::path package = fs_path(path);
    const fs::path folder = package.parent_path() / (package.stem().string() + ".qelm_unpack");
    try {
      ui::run_background_job(&w_, QStringLiteral("Proje açılıyor…"), [&] { drawing = pkg->write_dxf_to(folder); });
    } catch (const std::exception& e) {
      prompts.critical(&w_, QStringLiteral("Proje açılamadı"),
                       with_detail(QStringLiteral("Pakete gömülü DXF dosyası çıkarılamadı."), e));
      return;
    }
    pkg->dxf_bytes.reset();  // on disk now; the load reads it from there
  } else {
    const std::optional<std::string> source = manifest_source_path(pkg->manifest);
    // Only a file will do: a folder or a device at the recorded path is no drawing.
    if (source && is_plain_file(fs::path(*source))) {
      drawing = fs::path(*source);
    } else {
      prompts.warning(&w_, QStringLiteral("DXF bulunamadı"),
                      QStringLiteral("Proje paketinde DXF gömülü değil ve orijinal yol bulunamıyor.\nManifest yolu: ") +
                          (source ? qs(*source) : QStringLiteral("—")) +
                          QStringLiteral("\n\nLütfen DXF'i bulup yeniden seçin (paket lite modda kaydedilmiş)."));
      const QString chosen = prompts.open_file(&w_, QStringLiteral("DXF dosyasını bul"), q_path(platform::home_dir()),
                                               QStringLiteral("DXF (*.dxf)"));
      if (chosen.isEmpty()) return;
      drawing = fs_path(chosen);
    }
  }

  // The event loop turned while the package was read; a load that started meanwhile keeps its
  // place, and this open ends as if it had come a moment earlier.
  if (w_.is_loading()) {
    prompts.information(&w_, QStringLiteral("Proje aç"), kBusyText);
    return;
  }

  // 3. Parked before the load starts: a cache hit completes inside the call below.
  w_.park_project_state(std::make_shared<const ordered_json>(std::move(pkg->state)));
  pkg.reset();
  _current_project_path = path;
  w_.recent_projects_menu()._record_recent_project(path);

  // 4. The drawing's load, without the scene reset: what is on screen stays until the new scene
  // is installed.
  const QString drawing_text = q_path(drawing);
  w_.set_current_drawing_path(drawing_text);
  try {
    w_.load_drawing_keeping_scene(drawing_text);
  } catch (const std::exception& e) {
    w_.park_project_state(nullptr);
    prompts.critical(&w_, QStringLiteral("DXF yüklenemedi"),
                     with_detail(QStringLiteral("DXF yüklenirken hata oluştu."), e));
  }
}

}  // namespace velkora::app
