#pragma once
// The menu of the "🕒 Son projeler" button: the recent packages newest first, each opening its
// package, then "Listeyi temizle"; the window records every package it saves or opens here.
#include <memory>

#include <QString>

#include "cad_engine/reports/recent_projects.h"

namespace velkora::app {

class MainWindow;

class RecentProjectsMenu {
 public:
  explicit RecentProjectsMenu(MainWindow& w);
  ~RecentProjectsMenu();

  // The window's store, made with the default location on first use.
  reports::RecentProjects& _ensure_recent_projects();
  // Puts the package at the top of the list and refills the menu; every failure is ignored, so
  // that a save or an open never fails because of the list.
  void _record_recent_project(const QString& path);
  // Refills the menu from the list: one entry per package, a separator and "Listeyi temizle";
  // the disabled entry "(Henüz kayıtlı proje yok)" alone for an empty list.
  void _refresh_recent_menu();
  // "plan  —  Projeler" for ".../Projeler/plan.qelm"; the stem alone at the top of a drive.
  static QString _format_recent_label(const QString& path);
  // Opens the chosen package; one that no longer exists is reported and taken off the list.
  void _on_recent_project_selected(const QString& path);
  // Empties the list and refills the menu.
  void _on_recent_projects_clear();

  // The store; null until first used.
  std::unique_ptr<reports::RecentProjects> _recent_projects;

 private:
  MainWindow& w_;
};

}  // namespace velkora::app
