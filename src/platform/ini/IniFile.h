#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace land::ini {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings file in the INI form: "[Section]" lines followed by "Key=Value" lines. Section and
// key names compare without regard to case; a value is the rest of its line. The file is read
// when the object is made and each write saves it at once, so nothing holds it open; lines
// this code does not write (comments, other sections, other keys) stay exactly as they were.
class IniFile {
public:
    // Reads the file; an absent file reads as empty. Throws IniError when it exists but
    // cannot be read.
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& fallback = {}) const;
    // An unreadable number reads as the fallback.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    // True for a non-zero integer; an unreadable value reads as the fallback.
    bool readBool(const QString& section, const QString& key, bool fallback) const;

    // Create the file and the section when missing. Throws IniError when the file cannot be
    // written (the file on disk is then unchanged).
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

private:
    struct Location {
        qsizetype sectionLine = -1; // the "[Section]" line
        qsizetype sectionEnd = -1;  // the line after the section's last line
        qsizetype keyLine = -1;
    };
    Location find(const QString& section, const QString& key) const;
    void save() const;

    QString path_;
    QStringList lines_;
    bool endsWithNewline_ = true;
    bool crlf_ = false;
};

} // namespace land::ini
