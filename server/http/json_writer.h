#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string>

namespace srv {

// Writes JSON text straight into a buffer, for the large answers (sync pages,
// person lists) where building a JSON tree first would cost more than the
// query. The caller keeps the structure right; commas are placed here.
class JsonWriter
{
public:
    explicit JsonWriter(std::size_t reserve = 4096) { _out.reserve(reserve); }

    void beginObject() { separate(); _out += '{'; _first = true; }
    void endObject() { _out += '}'; _first = false; }
    void beginArray() { separate(); _out += '['; _first = true; }
    void endArray() { _out += ']'; _first = false; }

    // A member name: a plain ASCII name without characters to escape.
    void key(const char *name);
    // A member name given as its whole token, quotes and colon included
    // ("\"name\":"), as ColumnSpec::jsonKey holds it.
    void keyToken(QByteArrayView token);

    void string(const QString &value);
    void string(QByteArrayView utf8);
    void number(qint64 value);
    void number(double value);
    void boolean(bool value);
    void null();
    // Text that is JSON already.
    void raw(QByteArrayView json);

    std::size_t size() const { return _out.size(); }
    QByteArray take() const { return QByteArray(_out.data(), qsizetype(_out.size())); }

    static void appendEscaped(std::string &out, QByteArrayView utf8);

private:
    void separate()
    {
        if (!_first && !_afterKey)
            _out += ',';
        _first = false;
        _afterKey = false;
    }
    std::string _out;
    bool _first = true;
    bool _afterKey = false;
};

} // namespace srv
