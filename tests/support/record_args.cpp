// A stand-in for a browser or a file opener in the printing tests: writes the arguments it was
// started with, one a line, to "rec_<its own name without .exe>" in the folder named by
// RAFOUN_TEST_RECORDS, through a side file and a rename so a test never reads half a record.
// Ends with the status named by RAFOUN_TEST_EXIT_STATUS, as a browser that refused to print.
// Plain C++ and linked statically, so a copy runs from any folder with nothing beside it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    const char* folder = std::getenv("RAFOUN_TEST_RECORDS");
    if (!folder || argc < 1) return 2;
    std::string name = std::filesystem::path(argv[0]).filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    const std::filesystem::path record = std::filesystem::path(folder) / ("rec_" + name);
    const std::filesystem::path part = record.string() + ".part";
    std::FILE* out = std::fopen(part.string().c_str(), "wb");
    if (!out) return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    if (std::fclose(out) != 0) return 1;
    std::error_code error;
    std::filesystem::rename(part, record, error);
    if (error) return 1;
    const char* status = std::getenv("RAFOUN_TEST_EXIT_STATUS");
    return status ? std::atoi(status) : 0;
}
