/*
 * Sets up Qt first, then joins the arguments Qt left for CTelvanaApp.
 */
#include "app/Telvana.h"

#include "foundation/CmdLineParams.h"

CTelvana::CTelvana(int& argc, char** argv, GraphFactory factory)
    : QApplication(argc, argv), CTelvanaApp(JoinArguments(argc, argv), std::move(factory)) {}

CTelvana::~CTelvana() = default;
