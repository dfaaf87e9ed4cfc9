// Packs a folder into a .vkp archive the game mounts. The output depends only
// on the folder's names and contents, so rebuilding data gives the same bytes.
#include <cstdio>
#include <cstring>

#include "ufs/zip_writer.h"

int main(int argc, char** argv)
{
    bool deflate = true;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--store") == 0) {
        deflate = false;
        first = 2;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: vkp_pack [--store] <folder> <archive.vkp>\n");
        return 2;
    }
    return zarel::pack_folder_to_zip(argv[first], argv[first + 1], deflate) ? 0 : 1;
}
