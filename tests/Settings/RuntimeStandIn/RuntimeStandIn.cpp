// Writes "launch.txt" into the folder it was started in: that folder on the
// first line, its whole command line on the second.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof(folder), folder);
    FILE* file = fopen("launch.txt", "w");
    if (!file)
        return 1;
    fprintf(file, "%s\n%s\n", folder, GetCommandLineA());
    fclose(file);
    return 0;
}
