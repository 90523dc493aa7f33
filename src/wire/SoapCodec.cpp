/*
 * Encodes and decodes SOAP 1.1 RPC-style envelopes held as SoapMessage and SoapFault values.
 * writeMessage first checks every header and part text for characters XML can carry, then
 * EnvelopeWriter emits Envelope, an optional Header, and a Body wrapping one operation element,
 * typing each value with xsi:type. Namespace prefixes NS1, NS2… come from one counter per envelope
 * and are tracked on a stack of scopes, one per open element. For reading, TreeReader flattens the
 * document into an indexed node array under SoapLimits; readSoapEnvelope then takes the Header
 * entries and the first unreferenced Body child, turning a Fault into SoapFault fields and
 * anything else into parts through toValue, which follows href references.
 */
#include "SoapCodec.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace wire {

// Part names match without regard to letter case; with duplicate names the first one wins, and
// nullptr means no such part.
const SoapValue *SoapMessage::part(const QString &partName) const
{
    for (const SoapValue &p : parts) {
        if (p.name.compare(partName, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

// Same lookup as the const overload, returning a pointer the caller may modify in place.
SoapValue *SoapMessage::part(const QString &partName)
{
    for (SoapValue &p : parts) {
        if (p.name.compare(partName, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

// The action is the namespace, '#', then the operation, e.g. "urn:LoginIntf-ILogin" and "Op" give
// "urn:LoginIntf-ILogin#Op".
QString soapAction(const QString &ns, const QString &operation)
{
    return ns + u'#' + operation;
}

// ---------------------------------------------------------------- writing

namespace {

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Walks UTF-16 units and accepts tab, LF, CR, 0x20–0xD7FF, 0xE000–0xFFFD and well-formed surrogate
// pairs; 0xFFFE, 0xFFFF, other controls and lone surrogates fail. error may be null.
bool checkText(const QString &text, QString *error)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = p + text.size();
    for (; p < end; ++p) {
        const char16_t u = *p;
        // Nearly every character of an answer: one comparison pair, no decoding.
        if (u >= 0x20 && u < 0xD800)
            continue;
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0xE000 && u <= 0xFFFD))
            continue;
        // A high surrogate followed by a low one is a character above 0xFFFF; both units are
        // consumed.
        if (QChar::isHighSurrogate(u) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            ++p;
            continue;
        }
        // A lone surrogate is reported as 0xFFFF rather than its own unit.
        if (error)
            *error = QStringLiteral("Текст содержит недопустимый символ (код %1)")
                         .arg(quint32(QChar::isSurrogate(u) ? 0xFFFF : u));
        return false;
    }
    return true;
}

// Recurses through records and arrays, stopping at the first bad text so error holds that one.
bool checkValue(const SoapValue &v, QString *error)
{
    if (!checkText(v.text, error))
        return false;
    for (const SoapValue &c : v.children) {
        if (!checkValue(c, error))
            return false;
    }
    return true;
}

// Builds one envelope into a QString; m_text is declared before m_xml so the string exists when
// the writer is bound to it.
class EnvelopeWriter
{
public:
    // Written as text and encoded once at the end: cheaper than the writer's
    // chunk-by-chunk encoding into a device.
    EnvelopeWriter() : m_xml(&m_text)
    {
        m_text.reserve(4096);
        // The declaration is appended by hand; the stream writer's start-document call is never
        // used.
        m_text += QLatin1String("<?xml version=\"1.0\"?>\n");
        m_xml.writeStartElement(QStringLiteral("SOAP-ENV:Envelope"));
        m_xml.writeAttribute(QStringLiteral("xmlns:SOAP-ENV"), soapns::Envelope);
        m_xml.writeAttribute(QStringLiteral("xmlns:xsd"), soapns::Xsd);
        m_xml.writeAttribute(QStringLiteral("xmlns:xsi"), soapns::Xsi);
        m_xml.writeAttribute(QStringLiteral("xmlns:SOAP-ENC"), soapns::Encoding);
    }

    void writeHeaders(const QVector<SoapValue> &headers)
    {
        // With no headers the Header element is omitted entirely.
        if (headers.isEmpty())
            return;
        m_xml.writeStartElement(QStringLiteral("SOAP-ENV:Header"));
        m_xml.writeAttribute(QStringLiteral("SOAP-ENV:encodingStyle"), soapns::Encoding);
        // Header entries are qualified by their type's namespace, declared once on Header.
        QHash<QString, QString> declared;
        for (const SoapValue &h : headers) {
            // Each distinct non-XSD namespace gets one prefix; repeated namespaces reuse it.
            if (!h.typeNs.isEmpty() && h.typeNs != soapns::Xsd && !declared.contains(h.typeNs)) {
                const QString prefix = nextPrefix();
                declared.insert(h.typeNs, prefix);
                m_xml.writeAttribute(QStringLiteral("xmlns:") + prefix, h.typeNs);
            }
        }
        // Pushed as a scope so values inside the entries reuse these prefixes instead of
        // redeclaring them.
        m_scopes.append(declared);
        for (const SoapValue &h : headers) {
            // An entry with an empty or XSD namespace finds no prefix and is written under its
            // bare name.
            const QString prefix = declared.value(h.typeNs);
            writeValue(h, prefix.isEmpty() ? h.name : prefix + u':' + h.name);
        }
        m_scopes.removeLast();
        m_xml.writeEndElement();
    }

    void writeBody(const QString &opNs, const QString &opName, const QVector<SoapValue> &parts)
    {
        m_xml.writeStartElement(QStringLiteral("SOAP-ENV:Body"));
        m_xml.writeAttribute(QStringLiteral("SOAP-ENV:encodingStyle"), soapns::Encoding);
        // With no headers this is NS1; otherwise numbering continues after the header prefixes.
        const QString prefix = nextPrefix();
        m_xml.writeStartElement(prefix + u':' + opName);
        m_xml.writeAttribute(QStringLiteral("xmlns:") + prefix, opNs);
        // The operation namespace is a scope entry, so records typed in that namespace reuse the
        // operation's prefix.
        QHash<QString, QString> opScope;
        opScope.insert(opNs, prefix);
        m_scopes.append(opScope);
        // Parts are written unqualified, under their own names.
        for (const SoapValue &p : parts)
            writeValue(p, p.name);
        m_scopes.removeLast();
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }

    // Fault children are unqualified and carry no encodingStyle; actor and detail appear only when
    // non-empty, and detail is plain text.
    void writeFault(const SoapFault &f)
    {
        m_xml.writeStartElement(QStringLiteral("SOAP-ENV:Body"));
        m_xml.writeStartElement(QStringLiteral("SOAP-ENV:Fault"));
        m_xml.writeTextElement(QStringLiteral("faultcode"), f.code);
        m_xml.writeTextElement(QStringLiteral("faultstring"), f.string);
        if (!f.actor.isEmpty())
            m_xml.writeTextElement(QStringLiteral("faultactor"), f.actor);
        if (!f.detail.isEmpty())
            m_xml.writeTextElement(QStringLiteral("detail"), f.detail);
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }

    // Must be called once, last: it closes Envelope, converts to UTF-8, then rewrites any raw DEL
    // or CR byte still in the output.
    QByteArray finish()
    {
        m_xml.writeEndElement(); // Envelope
        const QByteArray raw = m_text.toUtf8();
        // DEL and CR travel as character references: raw they would not survive
        // line-end normalisation (CR) or some historical parsers (DEL). Both bytes
        // only ever stand for themselves in UTF-8.
        const char *p = raw.constData();
        const char *const end = p + raw.size();
        const char *run = p;
        QByteArray out;
        for (; p < end; ++p) {
            if (*p != '\x7f' && *p != '\r')
                continue;
            // The copy buffer is allocated only at the first byte to rewrite.
            if (out.isEmpty())
                out.reserve(raw.size() + 256);
            out.append(run, int(p - run));
            out.append(*p == '\x7f' ? "&#127;" : "&#13;");
            run = p + 1;
        }
        // No byte was rewritten, so the UTF-8 text is returned without a copy.
        if (run == raw.constData())
            return raw;
        out.append(run, int(end - run));
        return out;
    }

private:
    // The counter is never reset within one writer, so no two namespaces share a prefix in an
    // envelope.
    QString nextPrefix() { return QStringLiteral("NS%1").arg(++m_prefixCount); }

    // Element text escaped here, straight into the output: the stream writer escapes
    // character by character, which dominates the cost of large answers. An empty
    // write first closes the start tag; the writer keeps no state about text.
    void writeText(const QString &text)
    {
        // Text goes straight into m_text; this empty write makes the writer close the pending
        // start tag with '>' first.
        m_xml.writeCharacters(QString());
        const QChar *p = text.constData();
        const QChar *const end = p + text.size();
        const QChar *run = p;
        // Below 64 only these need an entity: '\r', '"', '&', '<', '>'; above, only DEL.
        constexpr quint64 kBelow64 = (1ull << 0x0D) | (1ull << 0x22) | (1ull << 0x26) | (1ull << 0x3C) | (1ull << 0x3E);
        for (; p < end; ++p) {
            const char16_t u = p->unicode();
            // Bit u of the mask is set for each listed character, e.g. '&' (0x26) shifts bit 38
            // down and reads 1. Tab and LF are not in the mask and pass through raw, and every
            // character from 64 up except DEL is copied as it is.
            if (u < 64 ? !((kBelow64 >> u) & 1) : u != 0x7F)
                continue;
            const char *entity = u == u'&'   ? "&amp;"
                                 : u == u'<' ? "&lt;"
                                 : u == u'>' ? "&gt;"
                                 : u == u'"' ? "&quot;"
                                 : u == 0x7F ? "&#127;"
                                 : u == u'\r' ? "&#13;"
                                               : nullptr;
            if (!entity)
                continue;
            // Unescaped text since the last entity is appended as one run, not character by
            // character.
            m_text.append(run, int(p - run));
            m_text.append(QLatin1String(entity));
            run = p + 1;
        }
        m_text.append(run, int(end - run));
    }

    // Prefix for a type namespace, declaring it on the current element when new.
    QString typePrefix(const QString &ns, bool *declareHere)
    {
        // Scopes are searched from the innermost outward, so a namespace declared on an ancestor
        // is reused.
        for (int i = m_scopes.size() - 1; i >= 0; --i) {
            const auto it = m_scopes.at(i).constFind(ns);
            if (it != m_scopes.at(i).constEnd())
                return it.value();
        }
        *declareHere = true;
        // A new prefix goes into the innermost scope, that of the element just opened, and the
        // caller must write its xmlns attribute before any child or text. declareHere is only ever
        // set to true, so callers start it at false.
        const QString prefix = nextPrefix();
        m_scopes.last().insert(ns, prefix);
        return prefix;
    }

    void writeValue(const SoapValue &v, const QString &qualifiedName)
    {
        m_xml.writeStartElement(qualifiedName);
        // Each element has its own scope, popped at the end, so declarations made here are visible
        // only to its descendants.
        m_scopes.append(QHash<QString, QString>());
        if (v.kind == SoapValue::Kind::Scalar) {
            // A nil scalar still gets its type and text written.
            if (v.nil)
                m_xml.writeAttribute(QStringLiteral("xsi:nil"), QStringLiteral("true"));
            // A scalar without a type name is typed as xsd:string.
            const QString type = v.typeName.isEmpty() ? QStringLiteral("string") : v.typeName;
            if (v.typeNs.isEmpty() || v.typeNs == soapns::Xsd) {
                m_xml.writeAttribute(QStringLiteral("xsi:type"), QStringLiteral("xsd:") + type);
            } else {
                bool declare = false;
                const QString p = typePrefix(v.typeNs, &declare);
                m_xml.writeAttribute(QStringLiteral("xsi:type"), p + u':' + type);
                if (declare)
                    m_xml.writeAttribute(QStringLiteral("xmlns:") + p, v.typeNs);
            }
            writeText(v.text);
        } else if (v.kind == SoapValue::Kind::Record) {
            bool declare = false;
            const QString p = typePrefix(v.typeNs, &declare);
            m_xml.writeAttribute(QStringLiteral("xsi:type"), p + u':' + v.typeName);
            if (declare)
                m_xml.writeAttribute(QStringLiteral("xmlns:") + p, v.typeNs);
            for (const SoapValue &f : v.children)
                writeValue(f, f.name);
        } else {
            // Arrays carry SOAP-ENC:arrayType with the item type and count, e.g. three string
            // items give "xsd:string[3]".
            m_xml.writeAttribute(QStringLiteral("xsi:type"), QStringLiteral("SOAP-ENC:Array"));
            QString itemType;
            if (v.typeNs.isEmpty() || v.typeNs == soapns::Xsd) {
                itemType = QStringLiteral("xsd:") + v.typeName;
            } else {
                bool declare = false;
                const QString p = typePrefix(v.typeNs, &declare);
                if (declare)
                    m_xml.writeAttribute(QStringLiteral("xmlns:") + p, v.typeNs);
                itemType = p + u':' + v.typeName;
            }
            m_xml.writeAttribute(QStringLiteral("SOAP-ENC:arrayType"),
                                 QStringLiteral("%1[%2]").arg(itemType).arg(v.children.size()));
            // Unnamed items are written as "item".
            for (const SoapValue &item : v.children)
                writeValue(item, item.name.isEmpty() ? QStringLiteral("item") : item.name);
        }
        m_scopes.removeLast();
        m_xml.writeEndElement();
    }

    QString m_text;
    QXmlStreamWriter m_xml;
    int m_prefixCount = 0;
    // One hash of namespace-to-prefix per open element, pushed and popped by the write methods.
    QVector<QHash<QString, QString>> m_scopes;
};

// Validation of all headers and parts comes first, so a bad character yields an empty array and an
// error, never a partial envelope.
QByteArray writeMessage(const SoapMessage &m, QString *error)
{
    for (const SoapValue &h : m.headers) {
        if (!checkValue(h, error))
            return {};
    }
    for (const SoapValue &p : m.parts) {
        if (!checkValue(p, error))
            return {};
    }
    EnvelopeWriter w;
    w.writeHeaders(m.headers);
    w.writeBody(m.ns, m.name, m.parts);
    return w.finish();
}

} // namespace

// Requests and responses share one layout; only the message contents differ.
QByteArray writeSoapRequest(const SoapMessage &message, QString *error)
{
    return writeMessage(message, error);
}

QByteArray writeSoapResponse(const SoapMessage &message, QString *error)
{
    return writeMessage(message, error);
}

// A fault has no failure path: its four texts are cleaned, then written.
QByteArray writeSoapFault(const SoapFault &fault)
{
    SoapFault f = fault;
    QString dummy;
    // A fault must always be writable: drop what XML cannot carry.
    auto clean = [](QString &s) {
        QString out;
        for (const QChar c : s) {
            const char16_t u = c.unicode();
            if (u >= 0x20 || u == 0x9 || u == 0xA || u == 0xD)
                out += c;
        }
        s = out;
    };
    clean(f.code);
    clean(f.string);
    clean(f.actor);
    clean(f.detail);
    EnvelopeWriter w;
    w.writeFault(f);
    return w.finish();
}

// ---------------------------------------------------------------- reading

namespace {

// One parsed element; children hold indices into the reader's node array, and depth is the number
// of open ancestors.
struct Node
{
    QString ns;
    QString local;
    QString typeNs;
    QString typeLocal;
    QString id;
    QString href;
    bool nil = false;
    bool array = false;
    bool mustUnderstand = false; // SOAP-ENV:mustUnderstand="1" (a header entry)
    QString text;
    QVector<int> children;
    int depth = 0;
};

class TreeReader
{
public:
    explicit TreeReader(const SoapLimits &limits) : m_limits(limits) {}

    // Builds m_nodes in document order, so node 0 is the root and every parent precedes its
    // children.
    bool parse(const QByteArray &xml)
    {
        QXmlStreamReader r(xml);
        QVector<int> stack;
        QVector<QXmlStreamNamespaceDeclarations> nsStack;
        while (!r.atEnd()) {
            const auto token = r.readNext();
            switch (token) {
            // DTDs and entity references end parsing with an error rather than being processed.
            case QXmlStreamReader::DTD:
                return fail(QStringLiteral("DTD is not allowed in a SOAP message"));
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("entity references are not allowed"));
            case QXmlStreamReader::StartElement: {
                // Both limits are checked before the element is stored, so at most maxElements
                // nodes and maxDepth levels are ever kept.
                if (stack.size() >= m_limits.maxDepth)
                    return fail(QStringLiteral("XML nesting too deep"));
                if (m_nodes.size() >= m_limits.maxElements)
                    return fail(QStringLiteral("too many XML elements"));
                // nsStack runs parallel to stack and holds the declarations made on each open
                // element, for resolving xsi:type prefixes.
                nsStack.append(r.namespaceDeclarations());
                Node n;
                n.ns = r.namespaceUri().toString();
                n.local = r.name().toString();
                n.depth = stack.size();
                const QXmlStreamAttributes attrs = r.attributes();
                for (const QXmlStreamAttribute &a : attrs) {
                    const QStringView an = a.name();
                    const QStringView ans = a.namespaceUri();
                    // The namespace is matched only by its ending, so any schema-instance
                    // namespace year is accepted.
                    if (an == QLatin1String("type") && ans.endsWith(QLatin1String("XMLSchema-instance"))) {
                        resolveQName(a.value().toString(), nsStack, &n.typeNs, &n.typeLocal);
                    } else if (an == QLatin1String("nil") && ans.endsWith(QLatin1String("XMLSchema-instance"))) {
                        n.nil = a.value() == QLatin1String("true") || a.value() == QLatin1String("1");
                    } else if (an == QLatin1String("id") && ans.isEmpty()) {
                        n.id = a.value().toString();
                    } else if (an == QLatin1String("href") && ans.isEmpty()) {
                        n.href = a.value().toString();
                    } else if (an == QLatin1String("arrayType")) {
                        n.array = true;
                    } else if (an == QLatin1String("mustUnderstand") && ans == soapns::Envelope) {
                        n.mustUnderstand = a.value() == QLatin1String("1") || a.value() == QLatin1String("true");
                    }
                }
                // An xsi:type of SOAP-ENC:Array also marks an array, even without arrayType.
                if (n.typeLocal == QLatin1String("Array") && n.typeNs == soapns::Encoding)
                    n.array = true;
                const int index = m_nodes.size();
                if (!stack.isEmpty())
                    m_nodes[stack.last()].children.append(index);
                // With duplicate ids the later element replaces the earlier one in the lookup.
                if (!n.id.isEmpty())
                    m_ids.insert(n.id, index);
                m_nodes.append(std::move(n));
                stack.append(index);
                break;
            }
            case QXmlStreamReader::EndElement:
                stack.removeLast();
                nsStack.removeLast();
                break;
            // Text chunks are concatenated, including whitespace between child elements.
            case QXmlStreamReader::Characters:
                if (!stack.isEmpty())
                    m_nodes[stack.last()].text += r.text();
                break;
            default:
                break;
            }
        }
        // Reader errors, such as a truncated document, are reported only after the loop ends.
        if (r.hasError())
            return fail(r.errorString());
        if (m_nodes.isEmpty())
            return fail(QStringLiteral("empty document"));
        return true;
    }

    const QVector<Node> &nodes() const { return m_nodes; }
    QString error() const { return m_error; }

    // Matches on local name alone, ignoring namespace; -1 when absent.
    int childByName(int parent, QLatin1String local) const
    {
        for (int c : m_nodes.at(parent).children) {
            if (m_nodes.at(c).local == local)
                return c;
        }
        return -1;
    }

    // depth counts recursion through both children and references, bounded by maxDepth.
    bool toValue(int index, SoapValue *out, int depth = 0)
    {
        if (depth > m_limits.maxDepth)
            return fail(QStringLiteral("multi-reference values nest too deep"));
        const Node *n = &m_nodes.at(index);
        const QString name = n->local;
        // A leading '#' is stripped, so "#1" and "1" both find id "1". The referring element keeps
        // its name and takes the type and content of the target.
        if (!n->href.isEmpty()) {
            const QString target = n->href.startsWith(u'#') ? n->href.mid(1) : n->href;
            const auto it = m_ids.constFind(target);
            if (it == m_ids.constEnd())
                return fail(QStringLiteral("unresolved reference %1").arg(n->href));
            // m_visiting holds targets being resolved, so a chain like a → b → a fails instead of
            // recursing forever.
            if (m_visiting.contains(it.value()))
                return fail(QStringLiteral("circular reference %1").arg(n->href));
            m_visiting.insert(it.value());
            const bool ok = toValue(it.value(), out, depth + 1);
            m_visiting.remove(it.value());
            // The name was copied earlier because the recursive call overwrites out->name with the
            // target's name.
            out->name = name; // the referring element names the value
            return ok;
        }
        out->name = name;
        out->typeNs = n->typeNs;
        out->typeName = n->typeLocal;
        out->nil = n->nil;
        out->children.clear();
        // Only a childless non-array element is a scalar; an array with no items stays an array.
        if (n->children.isEmpty() && !n->array) {
            out->kind = SoapValue::Kind::Scalar;
            out->text = n->text;
            return true;
        }
        // Whitespace between child elements was collected as text and is discarded here for
        // records and arrays.
        out->kind = n->array ? SoapValue::Kind::Array : SoapValue::Kind::Record;
        out->text.clear();
        const QVector<int> children = n->children;
        out->children.reserve(children.size());
        for (int c : children) {
            SoapValue child;
            if (!toValue(c, &child, depth + 1))
                return false;
            out->children.append(std::move(child));
        }
        return true;
    }

    // A node's own text comes before its children's, e.g. <a>x<b>y</b>z</a> gives "xzy".
    QString subtreeText(int index) const
    {
        const Node &n = m_nodes.at(index);
        QString t = n.text;
        for (int c : n.children)
            t += subtreeText(c);
        return t;
    }

    // Only the first error is kept; the false returns that propagate it leave it unchanged.
    bool fail(const QString &e)
    {
        if (m_error.isEmpty())
            m_error = e;
        return false;
    }

private:
    // An unprefixed name matches a default-namespace declaration; an unknown prefix other than xsd
    // or xs leaves ns untouched.
    static void resolveQName(const QString &qname, const QVector<QXmlStreamNamespaceDeclarations> &scopes,
                             QString *ns, QString *local)
    {
        const int colon = qname.indexOf(u':');
        const QString prefix = colon < 0 ? QString() : qname.left(colon);
        *local = colon < 0 ? qname : qname.mid(colon + 1);
        // Innermost declarations are checked first, so a prefix redeclared on a nearer element
        // wins.
        for (int i = scopes.size() - 1; i >= 0; --i) {
            for (const QXmlStreamNamespaceDeclaration &d : scopes.at(i)) {
                if (d.prefix() == prefix) {
                    *ns = d.namespaceUri().toString();
                    return;
                }
            }
        }
        // Undeclared "xsd:"-style prefixes are common enough to be understood.
        if (prefix == QLatin1String("xsd") || prefix == QLatin1String("xs"))
            *ns = soapns::Xsd;
    }

    SoapLimits m_limits;
    QVector<Node> m_nodes;
    QHash<QString, int> m_ids;
    QSet<int> m_visiting;
    QString m_error;
};

} // namespace

SoapReadResult readSoapEnvelope(const QByteArray &xml, const SoapLimits &limits)
{
    SoapReadResult result;
    TreeReader tree(limits);
    if (!tree.parse(xml)) {
        result.error = tree.error();
        return result;
    }
    const QVector<Node> &nodes = tree.nodes();
    // Only the root's local name is checked, not its namespace.
    if (nodes.at(0).local != QLatin1String("Envelope")) {
        result.error = QStringLiteral("not a SOAP envelope");
        return result;
    }
    const int header = tree.childByName(0, QLatin1String("Header"));
    const int body = tree.childByName(0, QLatin1String("Body"));
    if (body < 0) {
        result.error = QStringLiteral("SOAP envelope without Body");
        return result;
    }
    if (header >= 0) {
        for (int h : nodes.at(header).children) {
            SoapValue v;
            if (!tree.toValue(h, &v)) {
                result.error = tree.error();
                return result;
            }
            // mustUnderstand entries are listed by name for the caller to act on; they are
            // converted like any other entry.
            if (nodes.at(h).mustUnderstand)
                result.mustUnderstand << nodes.at(h).local;
            result.message.headers.append(std::move(v));
        }
    }
    // The call (or answer) is the first Body child that is not a multi-reference target.
    int call = -1;
    // E.g. a Body holding <multiRef id="1"> before the operation element yields the operation
    // element as the call.
    for (int c : nodes.at(body).children) {
        if (nodes.at(c).id.isEmpty()) {
            call = c;
            break;
        }
    }
    if (call < 0) {
        result.error = QStringLiteral("SOAP Body is empty");
        return result;
    }
    // A fault is recognised by its local name; each field is the trimmed text of its whole
    // subtree, and unknown children are ignored.
    if (nodes.at(call).local == QLatin1String("Fault")) {
        result.isFault = true;
        for (int c : nodes.at(call).children) {
            const Node &n = nodes.at(c);
            const QString text = tree.subtreeText(c).trimmed();
            if (n.local == QLatin1String("faultcode"))
                result.fault.code = text;
            else if (n.local == QLatin1String("faultstring"))
                result.fault.string = text;
            else if (n.local == QLatin1String("faultactor"))
                result.fault.actor = text;
            else if (n.local == QLatin1String("detail"))
                result.fault.detail = text;
        }
        // ok is true for a fault as well; isFault tells the two apart.
        result.ok = true;
        return result;
    }
    result.message.ns = nodes.at(call).ns;
    result.message.name = nodes.at(call).local;
    // Only the call's children become parts; multi-reference targets elsewhere are reached only
    // through href.
    for (int c : nodes.at(call).children) {
        SoapValue v;
        if (!tree.toValue(c, &v)) {
            result.error = tree.error();
            return result;
        }
        result.message.parts.append(std::move(v));
    }
    result.ok = true;
    return result;
}

} // namespace wire
