#pragma once
// What the fuzz targets that run the model share: the program's set-up without
// windows (offscreen platform, settings in a private file, the engine's
// classes), a folder in memory for the files they write, and answers to every
// question the model would ask the user.
#include "Velmor/app/AppParts.h"
#include "Velmor/shell/AppOptions.h"
#include "engine/EngineClasses.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fuzzing {

// The folder the target's files go to: in memory where it can be, removed at exit.
inline const std::filesystem::path& ModelFolder()
{
    static const std::filesystem::path folder = [] {
        char memory[] = "/dev/shm/velmor-fuzz-XXXXXX";
        char temp[] = "/tmp/velmor-fuzz-XXXXXX";
        const char* made = ::mkdtemp(memory);
        return std::filesystem::path(made ? made : ::mkdtemp(temp));
    }();
    // Registered once the folder is made, so that it runs before the folder's
    // name is destroyed.
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          std::filesystem::remove_all(folder, ignored);
                                      }) == 0;
    (void)removedAtExit;
    return folder;
}

// Writes the bytes to a file of the folder and gives its path.
inline std::string WriteModelFile(const std::string& name, const std::uint8_t* data,
                                  std::size_t size)
{
    const std::string path = (ModelFolder() / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    return path;
}

// The program's set-up; new jobs go to the folder, a file dialog chooses
// SavedJobPath() and every other question is answered "no".
inline std::string SavedJobPath()
{
    return (ModelFolder() / "saved.hvj").string();
}

inline void SetUpModel(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("VELMOR_SETTINGS", (ModelFolder() / "settings.conf").c_str(), 1);
    mzrImage::RegisterEngineClasses();
    RegisterAppParts();
    static QGuiApplication app(*argc, *argv);
    static ui::ModalHook answers([](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {SavedJobPath()}};
        return ui::ModalAnswer{IDNO, {}};
    });
    CAppOptions::Instance().m_FilesPath = ModelFolder().string() + "/";
    CAppOptions::Instance().m_FileOnNew = false;
}

} // namespace fuzzing
