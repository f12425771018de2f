// Entry point of the Velkora desktop program.
#include "app/application.h"

int main(int argc, char** argv) { return velkora::app::run_velkora(argc, argv); }
