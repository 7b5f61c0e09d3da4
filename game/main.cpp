// The program: initialise the application, create the main form from its stored settings, run.
#include "Unit1.h"

int main() {
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    vcl::Application->Run();
    vcl::Application->DestroyComponents();
    return 0;
}
