// The TV program's application object: the Qt application with the application's work
// (TelvanaApp.h: graph slots, document, main window, start-up). There is one, made in main().
#pragma once

#include <QApplication>

#include "app/TelvanaApp.h"

class CTelvana : public QApplication, public CTelvanaApp {
 public:
  CTelvana(int& argc, char** argv, GraphFactory factory = {});
  ~CTelvana() override;
};
