// The program entry: without arguments one window on the converter library, exit code 0 at the
// end; with --no-window the same form without a window (NoWindow.h); --help and --version;
// --on-event with either (Hooks.h).
#include "CommandLine.h"
#include "Console.h"
#include "Forms.h"
#include "NoWindow.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  const TCommandLine line = ParseCommandLine(CommandLineArguments(argc, argv));
  switch (line.Command) {
    case TCommand::Help:
      UseParentConsole();
      WriteOut(UsageText());
      return 0;
    case TCommand::Version:
      UseParentConsole();
      WriteOut(VersionText() + "\n");
      return 0;
    case TCommand::Bad:
      UseParentConsole();
      WriteErr("e2010watch: " + line.Error + "\n\n" + UsageText());
      return kExitBadOptions;
    case TCommand::NoWindow:
      TForm1::OnEvent = line.OnEvent;
      return RunWithoutWindow(line.Options, argc, argv);
    case TCommand::Window:
      TForm1::OnEvent = line.OnEvent;
      break;
  }
  Application->Initialize(argc, argv);
  Application->CreateForm<TForm1>(Form1);
  Application->Run();
  Application->Finalize();
  return 0;
}
