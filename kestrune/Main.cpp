/*
 * Runs InitInstance once and exits with 0 whatever it returns.
 */
#include "kestrune/VantrelApp.h"

int main(int argc, char** argv) {
  CVantrelApp app(argc, argv);
  app.InitInstance();
  return 0;
}
