/*
 * Parses an answer document into a tree of owned elements. Each element keeps its name, its
 * attributes in document order, its child elements and a text. parse walks the QXmlStreamReader
 * tokens with a stack of open elements, attaching each new element to the one below it, and hands
 * ownership of the root to the caller only on success. The lookup methods search only direct
 * children and return the first match, and the text getters return an empty string when the child
 * is missing.
 */
#include "CryptoXmlElement.h"

#include <QXmlStreamReader>

namespace terminal {

namespace {

// This limits the stack of open elements: the 65th nested start tag ends the parse as not well
// formed.
constexpr int kMaxDepth = 64;

// Only tabs and line feeds are cut from both ends; spaces and carriage returns stay. For example,
// "\t abc \n" becomes " abc ".
QString trimTabsAndLineFeeds(const QString &s)
{
    int from = 0;
    int to = s.size();
    const auto cut = [](QChar c) { return c == u'\t' || c == u'\n'; };
    while (from < to && cut(s.at(from)))
        ++from;
    while (to > from && cut(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

// Anything besides the XML declaration and blanks.
bool hasContent(const QByteArray &xml)
{
    // A declaration without a closing "?>" counts as no content, so such input is reported as
    // NoRoot, not as a parse error.
    QByteArray rest = xml.trimmed();
    if (rest.startsWith("<?xml")) {
        const int end = rest.indexOf("?>");
        rest = end < 0 ? QByteArray() : rest.mid(end + 2).trimmed();
    }
    return !rest.isEmpty();
}

} // namespace

CryptoXmlElement::ParseResult CryptoXmlElement::parse(const QByteArray &xml, std::unique_ptr<CryptoXmlElement> *root,
                                                      QString *error)
{
    // The caller's root is reset first, so it stays empty on every failure.
    root->reset();
    QXmlStreamReader reader(xml);
    std::unique_ptr<CryptoXmlElement> top;
    QVector<CryptoXmlElement *> stack;
    // Per open element: whether its first child node has been seen, and whether that
    // node is text still being read.
    QVector<int> firstNode; // 0 none yet, 1 text (open), 2 decided
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (stack.size() >= kMaxDepth) {
                if (error)
                    *error = QStringLiteral("XML nesting too deep");
                return ParseResult::NotWellFormed;
            }
            auto element = std::make_unique<CryptoXmlElement>();
            element->m_name = reader.name().toString();
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &a : attributes)
                element->m_attributes.append({a.qualifiedName().toString(), a.value().toString()});
            CryptoXmlElement *raw = element.get();
            if (stack.isEmpty()) {
                top = std::move(element);
            } else {
                // A child element ends its parent's first node, and text after it is no longer
                // gathered. For example, <a>x<b/>y</a> keeps the text "x".
                firstNode.last() = 2;
                stack.last()->m_children.push_back(std::move(element));
            }
            stack.append(raw);
            firstNode.append(0);
        } else if (token == QXmlStreamReader::EndElement) {
            CryptoXmlElement *e = stack.takeLast();
            firstNode.removeLast();
            // The text is trimmed only when the element closes, after all its pieces have been
            // joined.
            e->m_text = trimTabsAndLineFeeds(e->m_text);
        } else if (token == QXmlStreamReader::Characters && !stack.isEmpty()) {
            // Whitespace-only text is skipped and does not count as the first node, while CDATA
            // always counts.
            if (reader.isWhitespace() && !reader.isCDATA())
                continue;
            int &state = firstNode.last();
            if (state == 0)
                state = 1;
            // Consecutive text tokens of the first node are joined for as long as the state stays
            // 1.
            if (state == 1)
                stack.last()->m_text += reader.text();
        } else if (token == QXmlStreamReader::Comment || token == QXmlStreamReader::ProcessingInstruction) {
            // A comment or processing instruction inside an element also closes its first node.
            // For example, <a><!--c-->x</a> keeps an empty text.
            if (!firstNode.isEmpty())
                firstNode.last() = 2;
        }
    }
    // An error with no root built and nothing but blanks or a declaration in the input is NoRoot.
    // Any other error is NotWellFormed with the reader's message.
    if (reader.hasError()) {
        if (!top && !hasContent(xml))
            return ParseResult::NoRoot;
        if (error)
            *error = reader.errorString();
        return ParseResult::NotWellFormed;
    }
    if (!top)
        return ParseResult::NoRoot;
    *root = std::move(top);
    return ParseResult::Ok;
}

bool CryptoXmlElement::hasAttribute(const QString &name) const
{
    for (const auto &a : m_attributes) {
        if (a.first == name)
            return true;
    }
    return false;
}

// A missing attribute and an empty one both give an empty string; hasAttribute tells them apart.
QString CryptoXmlElement::attribute(const QString &name) const
{
    for (const auto &a : m_attributes) {
        if (a.first == name)
            return a.second;
    }
    return {};
}

const CryptoXmlElement *CryptoXmlElement::firstChildElement() const
{
    // Children are elements only and text is never a child, so this is the first element in
    // document order.
    return m_children.empty() ? nullptr : m_children.front().get();
}

const CryptoXmlElement *CryptoXmlElement::child(const QString &name) const
{
    for (const auto &c : m_children) {
        if (c->m_name == name)
            return c.get();
    }
    return nullptr;
}

const CryptoXmlElement *CryptoXmlElement::childWithOid(const QString &oid) const
{
    for (const auto &c : m_children) {
        for (const auto &a : c->m_attributes) {
            // The attribute name is matched without regard to case (Oid, OID, oid) and the value
            // exactly. The first child with any matching attribute wins.
            if (a.first.compare(QLatin1String("Oid"), Qt::CaseInsensitive) == 0 && a.second == oid)
                return c.get();
        }
    }
    return nullptr;
}

QString CryptoXmlElement::childText(const QString &name) const
{
    const CryptoXmlElement *c = child(name);
    return c ? c->text() : QString();
}

QString CryptoXmlElement::oidText(const QString &oid) const
{
    const CryptoXmlElement *c = childWithOid(oid);
    return c ? c->text() : QString();
}

} // namespace terminal
