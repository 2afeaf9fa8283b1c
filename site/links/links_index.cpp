#include "links_index.h"

#include <QString>

#include <cstring>

namespace tw::links {

SiteIndex::SiteIndex()
{
    m_entries.push_back({QByteArray(), QByteArray(), QByteArray(), -1, Type::Folder});
}

void SiteIndex::reserve(qsizetype entries)
{
    m_entries.reserve(static_cast<size_t>(entries));
    m_children.reserve(entries);
}

QByteArray SiteIndex::fold(QByteArrayView name)
{
    bool ascii = true;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        QByteArray out(name.data(), name.size());
        for (char &c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return out;
    }
    const QString text = QString::fromUtf8(name.data(), name.size());
    if (text.contains(QChar::ReplacementCharacter) && !name.contains(QByteArrayView("\xEF\xBF\xBD")))
        return name.toByteArray();   // not UTF-8: only its own bytes match it
    return text.toCaseFolded().toUtf8();
}

QByteArrayView SiteIndex::foldInto(QByteArrayView name, QVarLengthArray<char, 128> &buffer)
{
    bool ascii = true;
    bool upper = false;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        if (u >= 'A' && u <= 'Z')
            upper = true;
    }
    if (ascii && !upper)
        return name;
    if (ascii) {
        buffer.resize(name.size());
        for (qsizetype k = 0; k < name.size(); ++k) {
            const char c = name[k];
            buffer[k] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
    } else {
        const QByteArray folded = fold(name);
        buffer.resize(folded.size());
        std::memcpy(buffer.data(), folded.constData(), size_t(folded.size()));
    }
    return QByteArrayView(buffer.constData(), buffer.size());
}

int SiteIndex::add(int parent, const QByteArray &name, Type type)
{
    const int id = size();
    QVarLengthArray<char, 128> buffer;
    const QByteArrayView folded = foldInto(name, buffer);
    m_entries.push_back({name, name, folded.data() == name.constData() ? name : folded.toByteArray(), parent, type});
    const Key k{parent, QByteArrayView(m_entries.back().folded)};
    auto it = m_children.find(k);
    if (it == m_children.end())
        m_children.insert(k, id);
    else
        it.value() = -1;
    return id;
}

void SiteIndex::setNewName(int id, const QByteArray &newName)
{
    m_entries[id].newName = newName;
}

SiteIndex::Match SiteIndex::find(int folder, QByteArrayView name) const
{
    QVarLengthArray<char, 128> buffer;
    const auto it = m_children.constFind(Key{folder, foldInto(name, buffer)});
    if (it == m_children.cend())
        return {Match::Missing, -1};
    if (it.value() < 0)
        return {Match::Ambiguous, -1};
    return {Match::Found, it.value()};
}

std::vector<int> SiteIndex::findAll(int folder, QByteArrayView name) const
{
    // Only asked for when a name is ambiguous, to name the candidates.
    std::vector<int> out;
    const QByteArray folded = fold(name);
    for (int id = 1; id < size(); ++id)
        if (m_entries[id].parent == folder && fold(m_entries[id].name) == folded)
            out.push_back(id);
    return out;
}

QByteArray SiteIndex::path(int id, bool renamed) const
{
    QByteArray out;
    while (id > Root) {
        const QByteArray &n = renamed ? m_entries[id].newName : m_entries[id].name;
        out.prepend(out.isEmpty() ? n : n + '/');
        id = m_entries[id].parent;
    }
    return out;
}

} // namespace tw::links
