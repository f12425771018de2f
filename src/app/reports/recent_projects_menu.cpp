/*
 * Fills the window's recent-projects menu from a RecentProjects list and acts on the entry picked.
 * A project saved or opened is recorded through _record_recent_project, which also refills the
 * menu. Picking an entry hands its path to ProjectGlue, or drops it from the list when nothing
 * exists there any more. Exceptions from changing the list are logged, so they do not interrupt
 * the save or open.
 */
#include "app/reports/recent_projects_menu.h"

#include <filesystem>
#include <system_error>

#include <QAction>
#include <QMenu>

#include "app/main_window.h"
#include "app/reports/project_glue.h"
#include "app/shell/prompts.h"
#include "platform/log_ignored.h"

namespace velkora::app {

namespace fs = std::filesystem;

RecentProjectsMenu::RecentProjectsMenu(MainWindow& w) : w_(w) {}
RecentProjectsMenu::~RecentProjectsMenu() = default;

reports::RecentProjects& RecentProjectsMenu::_ensure_recent_projects() {
  // Built on first use; if the constructor throws, the pointer stays null and the next call tries
  // again.
  if (!_recent_projects) _recent_projects = std::make_unique<reports::RecentProjects>();
  return *_recent_projects;
}

void RecentProjectsMenu::_record_recent_project(const QString& path) {
  try {
    // When add throws, the refresh is skipped and the menu keeps its old entries.
    _ensure_recent_projects().add(fs::path(path.toStdString()));
    _refresh_recent_menu();
  } catch (const std::exception& error) {
    platform::log_ignored("recent projects menu: record a project", error);
  }
}

// File stem, then parent folder: "/jobs/site/tower.qelm" reads "tower  —  site". A trailing
// separator would leave an empty last component and no stem, so it is stripped first; a lone "/"
// has no stem and is shown as it is.
QString RecentProjectsMenu::_format_recent_label(const QString& path) {
  try {
    std::string text = path.toStdString();
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    const fs::path p(text);
    std::string label = p.stem().string();
    if (label.empty()) return path;
    const std::string folder = p.parent_path().filename().string();
    if (!folder.empty()) label += "  —  " + folder;
    return QString::fromStdString(label);
  } catch (const std::exception& error) {
    platform::log_ignored("recent projects menu: label an entry, showing its path", error);
    return path;
  }
}

void RecentProjectsMenu::_refresh_recent_menu() {
  QMenu* menu = w_.widgets()._project_recent_menu;
  if (!menu) return;
  // Also deletes the actions the menu owns, and their connections with them.
  menu->clear();
  const std::vector<std::string> items = _ensure_recent_projects().items();
  if (items.empty()) {
    menu->addAction(QStringLiteral("(Henüz kayıtlı proje yok)"))->setEnabled(false);
    return;
  }
  for (const std::string& item : items) {
    const QString path = QString::fromStdString(item);
    // A file name is plain text: an "&" in it is no keyboard accelerator.
    QString label = _format_recent_label(path);
    label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* action = menu->addAction(label);
    action->setToolTip(path);
    // Queued: the chosen entry is gone once the menu is refilled, which the open does.
    QObject::connect(action, &QAction::triggered, &w_, [this, path] { _on_recent_project_selected(path); },
                     Qt::QueuedConnection);
  }
  menu->addSeparator();
  // Queued for the same reason: clearing the list refills the menu and deletes this action.
  QObject::connect(menu->addAction(QStringLiteral("Listeyi temizle")), &QAction::triggered, &w_,
                   [this] { _on_recent_projects_clear(); }, Qt::QueuedConnection);
}

void RecentProjectsMenu::_on_recent_project_selected(const QString& path) {
  std::error_code ec;
  // The error_code form returns false instead of throwing, so a path that cannot be checked counts
  // as missing.
  if (!fs::exists(fs::path(path.toStdString()), ec)) {
    w_.prompts().warning(&w_, QStringLiteral("Proje bulunamadı"),
                         QStringLiteral("Bu dosya artık erişilebilir değil:\n\n") + path +
                             QStringLiteral("\n\nListeden çıkarıldı."));
    try {
      _ensure_recent_projects().remove(fs::path(path.toStdString()));
    } catch (const std::exception& error) {
      platform::log_ignored("recent projects menu: remove a missing project", error);
    }
    _refresh_recent_menu();
    return;
  }
  // The open records the path again only once the package and its drawing are found; a refused
  // open leaves the list unchanged.
  w_.project_glue()._open_project_path(path);
}

void RecentProjectsMenu::_on_recent_projects_clear() {
  try {
    _ensure_recent_projects().clear();
  } catch (const std::exception& error) {
    platform::log_ignored("recent projects menu: clear the list", error);
  }
  // Runs after a failed clear too, so the menu shows what the list still holds.
  _refresh_recent_menu();
}

}  // namespace velkora::app
