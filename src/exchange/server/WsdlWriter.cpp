/*
 * Builds an rpc/encoded WSDL document for one contract. Writer works in two passes. First,
 * collectTypes walks every part and result, pulls in records and array types transitively, groups
 * them by target namespace in m_schemas, and gives each namespace a prefix in m_prefixes. Only
 * then does run write the root element, so the prefixes declared there already cover the collected
 * namespaces. Types, messages, portType, binding and service are then written in that order from
 * that state. Each write call uses a fresh Writer.
 */
#include "WsdlWriter.h"

#include "Operations.h"

#include <QBuffer>
#include <QMap>
#include <QSet>
#include <QXmlStreamWriter>

namespace exchange {

namespace {

const QString WsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString WsdlSoapNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
const QString HttpTransport = QStringLiteral("http://schemas.xmlsoap.org/soap/http");

// A namespace plus a local name; qname turns it into "prefix:name".
struct TypeRef
{
    QString ns;
    QString name;
};

class Writer
{
public:
    // m_buffer wraps m_out and m_xml writes into m_buffer, so the three members must stay declared
    // in that order for this initialisation to be valid.
    Writer(const wire::InterfaceInfo &contract, const QString &location)
        : m_contract(contract), m_location(location), m_buffer(&m_out), m_xml(&m_buffer)
    { }

    QByteArray run()
    {
        collectTypes();
        // With an auth namespace "urn:U", a contract in "urn:U-IFoo" gets the header, but one in
        // "urn:UX-IFoo" or in "urn:U" itself does not.
        const wire::RecordInfo *auth = wire::findRecord(QStringLiteral("TAuthHeader"));
        // The session header belongs to the interfaces declared in its unit.
        m_withAuthHeader = auth && m_contract.ns.startsWith(auth->ns + u'-');
        // This runs before the root element is written, so the header record's namespace gets its
        // prefix declared there.
        if (m_withAuthHeader)
            useRecord(auth->name);

        // The buffer is opened only now, because the collection pass writes nothing.
        m_buffer.open(QIODevice::WriteOnly);
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(1);
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("definitions"));
        m_xml.writeAttribute(QStringLiteral("name"), m_contract.name + QStringLiteral("service"));
        m_xml.writeAttribute(QStringLiteral("targetNamespace"), m_contract.ns);
        m_xml.writeAttribute(QStringLiteral("xmlns"), WsdlNs);
        m_xml.writeAttribute(QStringLiteral("xmlns:wsdl"), WsdlNs);
        m_xml.writeAttribute(QStringLiteral("xmlns:tns"), m_contract.ns);
        m_xml.writeAttribute(QStringLiteral("xmlns:soap"), WsdlSoapNs);
        m_xml.writeAttribute(QStringLiteral("xmlns:soapenc"), wire::soapns::Encoding);
        m_xml.writeAttribute(QStringLiteral("xmlns:xs"), wire::soapns::Xsd);
        // QMap iterates in namespace order, so the declarations come out sorted by namespace, not
        // by prefix number.
        for (auto it = m_prefixes.constBegin(); it != m_prefixes.constEnd(); ++it)
            m_xml.writeAttribute(QStringLiteral("xmlns:") + it.value(), it.key());

        writeTypes();
        if (m_withAuthHeader) {
            m_xml.writeStartElement(QStringLiteral("message"));
            m_xml.writeAttribute(QStringLiteral("name"), QStringLiteral("AuthHeader"));
            writePart(auth->name, qname(TypeRef{auth->ns, auth->name}));
            m_xml.writeEndElement();
        }
        for (const wire::OperationInfo &op : m_contract.operations)
            writeMessages(op);
        writePortType();
        writeBinding();
        writeService();

        m_xml.writeEndElement();
        m_xml.writeEndDocument();
        m_buffer.close();
        return m_out;
    }

private:
    // Record and Array are handled in typeOf before this is reached; every type not listed here
    // becomes xs:string.
    static QString xsdType(wire::PartType type)
    {
        switch (type) {
        case wire::PartType::Int:
            return QStringLiteral("xs:int");
        case wire::PartType::Bool:
            return QStringLiteral("xs:boolean");
        case wire::PartType::Double:
            return QStringLiteral("xs:double");
        case wire::PartType::DateTime:
            return QStringLiteral("xs:dateTime");
        default:
            break;
        }
        return QStringLiteral("xs:string");
    }

    // An empty namespace counts as the xsd namespace.
    static bool isXsd(const QString &ns) { return ns.isEmpty() || ns == wire::soapns::Xsd; }

    // Arrays of records live beside their item type; arrays of xsd items in the contract's namespace.
    TypeRef arrayType(const QString &itemNs, const QString &itemName) const
    {
        // For item "TFoo" in "urn:A" the result is {"urn:A", "ArrayOfTFoo"}; for item "int" with
        // an empty namespace it is {contract namespace, "ArrayOfint"}.
        return TypeRef{isXsd(itemNs) ? m_contract.ns : itemNs, QStringLiteral("ArrayOf") + itemName};
    }

    QString prefixOf(const QString &ns)
    {
        auto it = m_prefixes.constFind(ns);
        if (it == m_prefixes.constEnd())
            it = m_prefixes.insert(ns, QStringLiteral("ns%1").arg(m_prefixes.size() + 1));
        return it.value();
    }

    QString qname(const TypeRef &t) { return prefixOf(t.ns) + u':' + t.name; }

    QString typeOf(wire::PartType type, const QString &typeNs, const QString &typeName)
    {
        if (type == wire::PartType::Record) {
            // The registry's namespace wins over the one stated on the part; the part's own is
            // used only for unknown records.
            const wire::RecordInfo *r = wire::findRecord(typeName);
            return qname(TypeRef{r ? r->ns : typeNs, typeName});
        }
        if (type == wire::PartType::Array)
            return qname(arrayType(typeNs, typeName));
        return xsdType(type);
    }

    void useRecord(const QString &typeName)
    {
        const wire::RecordInfo *r = wire::findRecord(typeName);
        // Keying by record name stops recursion on self-referencing or cyclic records and visits
        // each record once; names absent from the registry are ignored.
        if (!r || m_records.contains(r->name))
            return;
        m_records.insert(r->name);
        // A record is appended before the records of its fields, so each schema lists records in
        // first-use order.
        m_schemas[r->ns].records.append(r);
        prefixOf(r->ns);
        for (const wire::FieldInfo &f : r->fields)
            useType(f.type, f.typeNs, f.typeName);
    }

    void useType(wire::PartType type, const QString &typeNs, const QString &typeName)
    {
        // An unknown record gets only a namespace prefix and no complexType of its own.
        if (type == wire::PartType::Record) {
            if (wire::findRecord(typeName))
                useRecord(typeName);
            else
                prefixOf(typeNs);
        } else if (type == wire::PartType::Array) {
            const TypeRef t = arrayType(typeNs, typeName);
            // The key joins namespace and name with a space, so equal ArrayOf names in different
            // namespaces stay separate.
            const QString key = t.ns + u' ' + t.name;
            if (m_arrays.contains(key))
                return;
            m_arrays.insert(key);
            prefixOf(t.ns);
            ArrayDef a;
            a.name = t.name;
            // The item name is used as it stands, so "int" becomes "xs:int"; it must already be an
            // xsd local name.
            if (isXsd(typeNs)) {
                a.itemQName = QStringLiteral("xs:") + typeName;
            } else {
                a.itemRecord = typeName;
                a.itemNs = typeNs;
                // Record items are collected too, so their complexType is written even when no
                // part uses the record directly.
                useType(wire::PartType::Record, typeNs, typeName);
            }
            m_schemas[t.ns].arrays.append(a);
        }
    }

    void collectTypes()
    {
        for (const wire::OperationInfo &op : m_contract.operations) {
            for (const wire::PartInfo &p : op.parts)
                useType(p.type, p.typeNs, p.typeName);
            // A result whose type is None or a plain xsd type adds nothing here.
            useType(op.result.type, op.result.typeNs, op.result.typeName);
        }
    }

    void writeTypes()
    {
        // With nothing collected, no types element is written at all.
        if (m_schemas.isEmpty())
            return;
        m_xml.writeStartElement(QStringLiteral("types"));
        for (auto it = m_schemas.constBegin(); it != m_schemas.constEnd(); ++it) {
            const Schema &s = it.value();
            m_xml.writeStartElement(QStringLiteral("xs:schema"));
            m_xml.writeAttribute(QStringLiteral("targetNamespace"), it.key());
            // Every schema imports the SOAP encoding namespace because array types restrict
            // soapenc:Array.
            m_xml.writeEmptyElement(QStringLiteral("xs:import"));
            m_xml.writeAttribute(QStringLiteral("namespace"), wire::soapns::Encoding);
            QSet<QString> imported;
            // This skips xsd, the schema's own namespace and namespaces already imported. All
            // imports are written before any complexType, as XML Schema requires imports to come
            // first.
            const auto importNs = [&](const QString &ns) {
                if (isXsd(ns) || ns == it.key() || imported.contains(ns))
                    return;
                imported.insert(ns);
                m_xml.writeEmptyElement(QStringLiteral("xs:import"));
                m_xml.writeAttribute(QStringLiteral("namespace"), ns);
            };
            // Namespaces are imported for record-typed fields, for array-typed fields (by the
            // array's own namespace) and, below, for the items of arrays defined here.
            for (const wire::RecordInfo *r : s.records) {
                for (const wire::FieldInfo &f : r->fields) {
                    if (f.type == wire::PartType::Record) {
                        const wire::RecordInfo *fr = wire::findRecord(f.typeName);
                        importNs(fr ? fr->ns : f.typeNs);
                    } else if (f.type == wire::PartType::Array) {
                        importNs(arrayType(f.typeNs, f.typeName).ns);
                    }
                }
            }
            for (const ArrayDef &a : s.arrays) {
                if (!a.itemRecord.isEmpty()) {
                    const wire::RecordInfo *r = wire::findRecord(a.itemRecord);
                    importNs(r ? r->ns : a.itemNs);
                }
            }
            for (const wire::RecordInfo *r : s.records) {
                m_xml.writeStartElement(QStringLiteral("xs:complexType"));
                m_xml.writeAttribute(QStringLiteral("name"), r->name);
                m_xml.writeStartElement(QStringLiteral("xs:sequence"));
                for (const wire::FieldInfo &f : r->fields) {
                    m_xml.writeEmptyElement(QStringLiteral("xs:element"));
                    m_xml.writeAttribute(QStringLiteral("name"), f.name);
                    m_xml.writeAttribute(QStringLiteral("type"), typeOf(f.type, f.typeNs, f.typeName));
                }
                m_xml.writeEndElement();
                m_xml.writeEndElement();
            }
            for (const ArrayDef &a : s.arrays) {
                QString item = a.itemQName;
                if (!a.itemRecord.isEmpty())
                    item = typeOf(wire::PartType::Record, a.itemNs, a.itemRecord);
                m_xml.writeStartElement(QStringLiteral("xs:complexType"));
                m_xml.writeAttribute(QStringLiteral("name"), a.name);
                m_xml.writeStartElement(QStringLiteral("xs:complexContent"));
                m_xml.writeStartElement(QStringLiteral("xs:restriction"));
                m_xml.writeAttribute(QStringLiteral("base"), QStringLiteral("soapenc:Array"));
                m_xml.writeEmptyElement(QStringLiteral("xs:attribute"));
                m_xml.writeAttribute(QStringLiteral("ref"), QStringLiteral("soapenc:arrayType"));
                // This yields for example "xs:int[]" or "ns2:TFoo[]".
                m_xml.writeAttribute(QStringLiteral("wsdl:arrayType"), item + QStringLiteral("[]"));
                m_xml.writeEndElement();
                m_xml.writeEndElement();
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    void writePart(const QString &name, const QString &type)
    {
        m_xml.writeEmptyElement(QStringLiteral("part"));
        m_xml.writeAttribute(QStringLiteral("name"), name);
        m_xml.writeAttribute(QStringLiteral("type"), type);
    }

    void writeMessages(const wire::OperationInfo &op)
    {
        m_xml.writeStartElement(QStringLiteral("message"));
        m_xml.writeAttribute(QStringLiteral("name"), op.name + QStringLiteral("Request"));
        for (const wire::PartInfo &p : op.parts) {
            // The request holds every part whose direction is not Out; the response below holds
            // "return" first, then every part whose direction is not In, so a part that is neither
            // appears in both messages.
            if (p.dir != wire::PartDir::Out)
                writePart(p.name, typeOf(p.type, p.typeNs, p.typeName));
        }
        m_xml.writeEndElement();
        m_xml.writeStartElement(QStringLiteral("message"));
        m_xml.writeAttribute(QStringLiteral("name"), op.name + QStringLiteral("Response"));
        if (op.result.type != wire::PartType::None)
            writePart(QStringLiteral("return"), typeOf(op.result.type, op.result.typeNs, op.result.typeName));
        for (const wire::PartInfo &p : op.parts) {
            if (p.dir != wire::PartDir::In)
                writePart(p.name, typeOf(p.type, p.typeNs, p.typeName));
        }
        m_xml.writeEndElement();
    }

    void writePortType()
    {
        m_xml.writeStartElement(QStringLiteral("portType"));
        m_xml.writeAttribute(QStringLiteral("name"), m_contract.name);
        for (const wire::OperationInfo &op : m_contract.operations) {
            m_xml.writeStartElement(QStringLiteral("operation"));
            m_xml.writeAttribute(QStringLiteral("name"), op.name);
            m_xml.writeEmptyElement(QStringLiteral("input"));
            m_xml.writeAttribute(QStringLiteral("message"),
                                 QStringLiteral("tns:") + op.name + QStringLiteral("Request"));
            m_xml.writeEmptyElement(QStringLiteral("output"));
            m_xml.writeAttribute(QStringLiteral("message"),
                                 QStringLiteral("tns:") + op.name + QStringLiteral("Response"));
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    // Input and output share this body description, always with the contract's namespace.
    void writeSoapBody()
    {
        m_xml.writeEmptyElement(QStringLiteral("soap:body"));
        m_xml.writeAttribute(QStringLiteral("use"), QStringLiteral("encoded"));
        m_xml.writeAttribute(QStringLiteral("encodingStyle"), wire::soapns::Encoding);
        m_xml.writeAttribute(QStringLiteral("namespace"), m_contract.ns);
    }

    void writeBinding()
    {
        m_xml.writeStartElement(QStringLiteral("binding"));
        m_xml.writeAttribute(QStringLiteral("name"), m_contract.name + QStringLiteral("binding"));
        m_xml.writeAttribute(QStringLiteral("type"), QStringLiteral("tns:") + m_contract.name);
        m_xml.writeEmptyElement(QStringLiteral("soap:binding"));
        m_xml.writeAttribute(QStringLiteral("style"), QStringLiteral("rpc"));
        m_xml.writeAttribute(QStringLiteral("transport"), HttpTransport);
        // auth is dereferenced below only when m_withAuthHeader is set, and run sets that only
        // when this lookup succeeded.
        const wire::RecordInfo *auth = wire::findRecord(QStringLiteral("TAuthHeader"));
        for (const wire::OperationInfo &op : m_contract.operations) {
            m_xml.writeStartElement(QStringLiteral("operation"));
            m_xml.writeAttribute(QStringLiteral("name"), op.name);
            m_xml.writeEmptyElement(QStringLiteral("soap:operation"));
            m_xml.writeAttribute(QStringLiteral("soapAction"), m_contract.soapActionOf(op.name));
            m_xml.writeAttribute(QStringLiteral("style"), QStringLiteral("rpc"));
            m_xml.writeStartElement(QStringLiteral("input"));
            writeSoapBody();
            // Only inputs carry the session header; outputs have just the body.
            if (m_withAuthHeader) {
                m_xml.writeEmptyElement(QStringLiteral("soap:header"));
                m_xml.writeAttribute(QStringLiteral("use"), QStringLiteral("encoded"));
                m_xml.writeAttribute(QStringLiteral("message"), QStringLiteral("tns:AuthHeader"));
                m_xml.writeAttribute(QStringLiteral("part"), auth->name);
                m_xml.writeAttribute(QStringLiteral("namespace"), auth->ns);
                m_xml.writeAttribute(QStringLiteral("encodingStyle"), wire::soapns::Encoding);
            }
            m_xml.writeEndElement();
            m_xml.writeStartElement(QStringLiteral("output"));
            writeSoapBody();
            m_xml.writeEndElement();
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    void writeService()
    {
        m_xml.writeStartElement(QStringLiteral("service"));
        // The same name as the definitions element; the address is whatever location the caller
        // passed.
        m_xml.writeAttribute(QStringLiteral("name"), m_contract.name + QStringLiteral("service"));
        m_xml.writeStartElement(QStringLiteral("port"));
        m_xml.writeAttribute(QStringLiteral("name"), m_contract.name + QStringLiteral("Port"));
        m_xml.writeAttribute(QStringLiteral("binding"),
                             QStringLiteral("tns:") + m_contract.name + QStringLiteral("binding"));
        m_xml.writeEmptyElement(QStringLiteral("soap:address"));
        m_xml.writeAttribute(QStringLiteral("location"), m_location);
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }

    // useType fills exactly one of itemQName and itemRecord; writeTypes tells them apart by
    // whether itemRecord is empty.
    struct ArrayDef
    {
        QString name;
        QString itemQName;  // xsd items
        QString itemRecord; // record items
        QString itemNs;
    };
    struct Schema
    {
        QVector<const wire::RecordInfo *> records;
        QVector<ArrayDef> arrays;
    };

    const wire::InterfaceInfo &m_contract;
    QString m_location;
    QByteArray m_out;
    QBuffer m_buffer;
    QXmlStreamWriter m_xml;
    bool m_withAuthHeader = false;
    // Filled both while collecting and by qname calls during writing, always through prefixOf.
    QMap<QString, QString> m_prefixes; // namespace -> prefix
    // Because this is a QMap, schemas are written sorted by namespace.
    QMap<QString, Schema> m_schemas;   // by target namespace
    // m_records holds record names; m_arrays holds "namespace name" keys built in useType.
    QSet<QString> m_records;
    QSet<QString> m_arrays;
};

} // namespace

QByteArray WsdlWriter::write(const wire::InterfaceInfo &contract, const QString &location)
{
    // A Writer holds per-document state, so one is built per call and discarded.
    return Writer(contract, location).run();
}

} // namespace exchange
