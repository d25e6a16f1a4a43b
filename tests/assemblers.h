// The Debian cross-assemblers the listings are written for, found on the
// PATH, and a source assembled by one of them in a scratch folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace kelm {

struct Assembler {
    const char* name;
    // The arguments that assemble source.asm to out.bin, no options.
    std::vector<std::string> arguments;
};

inline const std::vector<Assembler>& assemblers() {
    static const std::vector<Assembler> both = {
        {"z80asm", {"-o", "out.bin", "source.asm"}},
        {"pasmo", {"source.asm", "out.bin"}},
    };
    return both;
}

// The assembler's path, or empty where it is not installed.
inline std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path == nullptr ? "/usr/bin" : path;
    std::size_t begin = 0;
    while (begin <= folders.size()) {
        std::size_t end = folders.find(':', begin);
        end = end == std::string::npos ? folders.size() : end;
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(begin, end - begin)) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate.string();
        }
        begin = end + 1;
    }
    return {};
}

struct Assembled {
    bool ok = false;
    std::string bytes;
    std::string messages;
};

// Assembles source with the given assembler (found at path) in folder.
inline Assembled assemble(const Assembler& assembler, const std::string& path,
                          const std::string& source, const std::filesystem::path& folder) {
    write_file(folder / "source.asm", source);
    std::filesystem::remove(folder / "out.bin");
    const ToolRun run = run_tool(path, assembler.arguments, folder);
    Assembled result;
    result.messages = run.output + run.errors;
    // z80asm writes no file for a source without bytes.
    const bool written = std::filesystem::exists(folder / "out.bin");
    result.ok = run.status == 0;
    result.bytes = written ? read_file(folder / "out.bin") : std::string();
    return result;
}

}  // namespace kelm
