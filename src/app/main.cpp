// Placeholder entry point until the application shell lands.
#include <QApplication>
#include <QMainWindow>
#include <clocale>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationDisplayName("Velkora");
  QMainWindow w;
  w.show();
  return app.exec();
}
