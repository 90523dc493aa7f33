#pragma once
// The crypto service's answers as a small element tree, read the way the service's
// documents are meant: an element's text is its first child node's value with tabs
// and line feeds trimmed off its ends, and whitespace-only text between elements is
// no node.

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace terminal {

class CryptoXmlElement
{
public:
    enum class ParseResult { Ok, NotWellFormed, NoRoot };
    // `root` receives the document element. `error` gets the parser's text.
    static ParseResult parse(const QByteArray &xml, std::unique_ptr<CryptoXmlElement> *root, QString *error);

    QString name() const { return m_name; }
    bool hasAttribute(const QString &name) const;
    QString attribute(const QString &name) const;
    QString text() const { return m_text; }

    const std::vector<std::unique_ptr<CryptoXmlElement>> &children() const { return m_children; }
    const CryptoXmlElement *firstChildElement() const;
    // The first child element named `name`.
    const CryptoXmlElement *child(const QString &name) const;
    // The first child element, whatever its name, whose attribute "Oid" (name in any
    // letter case) is exactly `oid`.
    const CryptoXmlElement *childWithOid(const QString &oid) const;
    // Text of child(name), empty when there is none.
    QString childText(const QString &name) const;
    QString oidText(const QString &oid) const;

private:
    QString m_name;
    QVector<QPair<QString, QString>> m_attributes;
    QString m_text;
    std::vector<std::unique_ptr<CryptoXmlElement>> m_children;
};

} // namespace terminal
