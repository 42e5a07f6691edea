// The program entry: one window on the converter library, exit code 0 at the end.
#include "Forms.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  Application->Initialize(argc, argv);
  Application->CreateForm<TForm1>(Form1);
  Application->Run();
  Application->Finalize();
  return 0;
}
