// The dialogs of burrow-askpass, in a module of their own: the program loads it (and Qt Widgets
// with it) only when a question has to be shown, so that an answer from the keyring starts fast.

#include "DialogPrompter.h"

extern "C" {

__attribute__((visibility("default"))) burrow::AskpassPrompter* burrow_askpass_create_prompter(int* argc, char** argv)
{
    return new burrow::DialogPrompter(*argc, argv);
}

__attribute__((visibility("default"))) void burrow_askpass_destroy_prompter(burrow::AskpassPrompter* prompter)
{
    delete static_cast<burrow::DialogPrompter*>(prompter);
}

} // extern "C"
