#include "app/Telvana.h"

#include "settings/BDASettings.h"

CTelvana::CTelvana(int& argc, char** argv, GraphFactory factory)
    : QApplication(argc, argv), CTelvanaApp(JoinArguments(argc, argv), std::move(factory)) {}

CTelvana::~CTelvana() = default;

std::string CTelvana::JoinArguments(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}
