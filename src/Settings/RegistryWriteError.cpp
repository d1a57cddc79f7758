/*
 * Shows a translated error box, with a translated title, over the given owner after a failed
 * registry write.
 */
#include "RegistryWriteError.h"

#include "Text/LanguageTable.h"

void ShowRegistryWriteError(HWND hOwner)
{
    const std::string text = TranslateString(
        "Error writing to the system registry. Please NOTE: You need to have sufficient administrative rights "
        "to run this program successfully.");
    MessageBoxA(hOwner, text.c_str(), TranslateString("Error!").c_str(), MB_ICONERROR);
}
