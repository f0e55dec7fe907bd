/*
 * Converts between XML file bytes and an XmlDocument tree in both directions. ParseXml hands the
 * bytes to libxml2 and sorts top-level comments into those before and after the root.
 * ConvertElement then copies the root recursively: elements become children, text and CDATA are
 * joined into the element's text, and comments become kComment children. SerializeXml walks the
 * tree back out through AppendElement, which escapes values with AppendEscaped and writes comments
 * verbatim. Between the two, Find, Add, Obtain and SetAttribute edit a parsed or new tree in
 * place.
 */
#include "config/xml_tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "config/utf8.h"

namespace vexa {

// Linear scan in child order that skips comment children, so the first of several same-named
// elements wins, and a name that no element child has gives null.
XmlElement* XmlElement::Find(std::string_view wanted) {
  for (XmlElement& child : children)
    if (child.kind == Kind::kElement && child.name == wanted) return &child;
  return nullptr;
}

const XmlElement* XmlElement::Find(std::string_view wanted) const {
  // Shares the non-const loop; the found child is handed back as const again.
  return const_cast<XmlElement*>(this)->Find(wanted);
}

XmlElement& XmlElement::Add(std::string child_name, std::string child_text) {
  // The child starts as kind kElement with no attributes, and the returned reference is how
  // callers fill it in, as ConvertElement does when it recurses.
  XmlElement& child = children.emplace_back();
  child.name = std::move(child_name);
  child.text = std::move(child_text);
  return child;
}

// Never makes a second child of a name that exists: on an empty element, Obtain("a") twice leaves
// one child "a" and returns it both times.
XmlElement& XmlElement::Obtain(std::string_view wanted) {
  if (XmlElement* found = Find(wanted)) return *found;
  return Add(std::string(wanted));
}

// The first pair with that key is overwritten in place, so the attribute order read by ParseXml
// survives a save; a new key goes at the end.
void XmlElement::SetAttribute(std::string_view attribute, std::string value) {
  for (auto& [key, old] : attributes)
    if (key == attribute) {
      old = std::move(value);
      return;
    }
  attributes.emplace_back(std::string(attribute), std::move(value));
}

// One comment is always pushed, whatever its text.
XmlDocument NewXmlDocument(std::string root_name, std::string comment) {
  XmlDocument document;
  document.comments_before.push_back(std::move(comment));
  document.root.name = std::move(root_name);
  return document;
}

// ---------------------------------------------------------------------------------------
// Parsing

namespace {

// Deleters that let unique_ptr release libxml2 objects with libxml2's own free functions, so a
// throw in ParseXml still frees the context, the document and each attribute string.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ParserFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct XmlCharFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;
using ParserPtr = std::unique_ptr<xmlParserCtxt, ParserFree>;
using XmlCharPtr = std::unique_ptr<xmlChar, XmlCharFree>;

// Maps a null name or content to an empty string, so callers need no check.
std::string ToString(const xmlChar* text) {
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Puts the namespace prefix in front, so an element written as x:item keeps the name "x:item", and
// the writer prints it back as is.
std::string QualifiedName(const xmlNode* node) {
  std::string name = ToString(node->name);
  if (node->ns && node->ns->prefix) name = ToString(node->ns->prefix) + ":" + name;
  return name;
}

// `text` without the blanks at its ends.
std::string TrimBlanks(const std::string& text) {
  // Example: "  a b \n" has its first non-blank at 2 and its last at 4, so substr(2, 3) gives "a
  // b"; an all-blank text gives npos and an empty result.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Fills `out`, which the caller has just added, recursing once per child element, so the nesting
// of the tree follows the file.
void ConvertElement(const xmlNode* node, XmlElement& out) {
  out.name = QualifiedName(node);
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    // With inLine set to 1, the attribute's child nodes are joined into one string with entities
    // substituted; the unique_ptr frees it after the copy.
    const XmlCharPtr value(xmlNodeListGetString(node->doc, a->children, 1));
    out.attributes.emplace_back(ToString(a->name), ToString(value.get()));
  }
  for (const xmlNode* child = node->children; child; child = child->next) {
    switch (child->type) {
      case XML_ELEMENT_NODE:
        // Add({}) creates the empty child first so the recursion fills it in place, which keeps
        // the file's order among elements and comments.
        ConvertElement(child, out.Add({}));
        break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        // Pieces are appended in order, so text split by a child becomes one value: <a>x<b/>y</a>
        // gives a the text "xy".
        out.text += ToString(child->content);
        break;
      case XML_COMMENT_NODE:
        // A comment takes its place among the elements as a kComment child with an empty name and
        // its content as text.
        out.children.push_back({XmlElement::Kind::kComment, {}, ToString(child->content), {}, {}});
        break;
      default:  // entity references, processing instructions: not part of our files
        break;
    }
  }
  // Around child elements and comments, blanks are the file's layout, which the writer lays
  // anew: kept, they would grow the text of such an element with every save.
  if (!out.children.empty()) out.text = TrimBlanks(out.text);
}

void InitLibxml() {
  // libxml2 wants its global state set up once before it is used from several threads.
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

XmlDocument ParseXml(std::string_view bytes, std::string_view source) {
  InitLibxml();
  // xmlCtxtReadMemory takes the size as an int, so a larger buffer is rejected before the cast
  // below could wrap.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    throw XmlError(std::string(source) + ": file too large");
  const ParserPtr parser(xmlNewParserCtxt());
  if (!parser) throw XmlError(std::string(source) + ": out of memory");
  // No network, no external entities (their substitution is off by default), and the
  // parser's own printing to stderr silenced: its error is reported through XmlError.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  const DocPtr doc(xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()),
                                     nullptr, nullptr, options));
  // A missing document and a document without a root element both lead to the same throw.
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root) {
    const xmlError* error = xmlCtxtGetLastError(parser.get());
    std::string message = error && error->message ? error->message : "no root element";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
      message.pop_back();
    const int line = error ? error->line : 0;
    throw XmlError(std::string(source) + " (line " + std::to_string(line) + "): " + message);
  }
  XmlDocument document;
  bool before = true;
  // Top-level comments before the root go to comments_before and those after it to comments_after;
  // other top-level nodes are dropped.
  for (const xmlNode* node = doc->children; node; node = node->next) {
    if (node == root)
      before = false;
    else if (node->type == XML_COMMENT_NODE)
      (before ? document.comments_before : document.comments_after)
          .push_back(ToString(node->content));
  }
  ConvertElement(root, document.root);
  return document;
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// Every written line ends in CR LF, the last one included.
constexpr char kLineEnd[] = "\r\n";
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Appends `text` escaped for an element value (or, with `attribute`, an attribute value,
// where tab and LF must be character references to survive normalisation).
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    // A length of 0 is taken as a malformed byte, which is replaced and skipped alone so decoding
    // resumes at the next byte.
    const std::size_t length = DecodeUtf8(text.substr(i), cp);
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\n':
        // Example: an attribute "a\tb" is written as a&#9;b, while element text keeps the raw tab
        // and LF.
        out += attribute ? "&#10;" : "\n";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      default:
        if (cp < 0x20) break;  // not representable in XML 1.0
        // U+FFFE and U+FFFF lie outside XML's character range, so they are replaced; every other
        // code point is copied as its original bytes.
        if (cp == 0xFFFE || cp == 0xFFFF)
          out += kReplacement;
        else
          out.append(text.substr(i, length));
    }
    // i advances by the whole sequence, so a multi-byte character is never split.
    i += length;
  }
}

// Writes the text between the markers, unescaped, on a line of its own at the given indent.
void AppendComment(std::string& out, const std::string& indent, std::string_view text) {
  out += indent;
  out += "<!--";
  out += text;
  out += "-->";
  out += kLineEnd;
}

void AppendElement(std::string& out, const XmlElement& element, int depth) {
  // Two blanks per level, e.g. depth 3 gives six blanks.
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  if (element.kind == XmlElement::Kind::kComment) {
    AppendComment(out, indent, element.text);
    return;
  }
  out += indent;
  out += '<';
  out += element.name;
  for (const auto& [name, value] : element.attributes) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, value, true);
    out += '"';
  }
  // <a/> when there is neither a value nor children; <a>v</a> on one line for a value alone; with
  // children, the value follows the start tag, each child takes its own line, and the end tag
  // takes the parent's indent.
  if (element.children.empty() && element.text.empty()) {
    out += "/>";
    out += kLineEnd;
    return;
  }
  out += '>';
  AppendEscaped(out, element.text, false);
  if (!element.children.empty()) {
    out += kLineEnd;
    for (const XmlElement& child : element.children) AppendElement(out, child, depth + 1);
    // Only after children does the end tag get its own indented line.
    out += indent;
  }
  out += "</";
  out += element.name;
  out += '>';
  out += kLineEnd;
}

}  // namespace

std::string SerializeXml(const XmlDocument& document) {
  std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  out += kLineEnd;
  // Top-level comments are written with no indent, on whichever side of the root they were parsed.
  for (const std::string& comment : document.comments_before) AppendComment(out, "", comment);
  AppendElement(out, document.root, 0);
  for (const std::string& comment : document.comments_after) AppendComment(out, "", comment);
  return out;
}

}  // namespace vexa
