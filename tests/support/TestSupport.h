#pragma once
// Small helpers shared by the tests.
#include <QTemporaryDir>

#include <string>

namespace testsupport {

// A temporary folder that lives as long as the object.
class TempDir
{
public:
    TempDir() : m_Dir() {}
    std::string path() const { return m_Dir.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

private:
    QTemporaryDir m_Dir;
};

} // namespace testsupport
