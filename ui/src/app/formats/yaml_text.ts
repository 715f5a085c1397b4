// SPDX-License-Identifier: GPL-3.0-or-later
// The YAML reader and writer behind the page's text formats (macros, profiles): block style
// on output, any style on input, and error texts without the library's source excerpt.
// No text can hold the page: its length is checked first, and its nesting as it is read.
import {
  Composer,
  LineCounter,
  Parser,
  stringify,
  YAMLParseError,
  type CST,
  type Document,
} from 'yaml';

// The first line of a reader or writer error ("... at line 2, column 1"): the library adds
// an excerpt of the source below it, which does not fit in a notification.
export function yamlErrorText(reason: unknown): string {
  const text = reason instanceof Error ? reason.message : String(reason);
  const first = text.split('\n', 1)[0] ?? '';
  return first.replace(/:\s*$/, '');
}

// What the reader takes. Reading costs time in proportion to the length of a text; building
// a document recurses once per level of nesting, and the syntax tree under it costs time
// that grows with the square of its depth: a few megabytes of "[" would hold the page for
// seconds and then overflow the stack. A profile's text is a few kilobytes and a few levels
// deep; the length leaves room for some ten thousand macro operations.
export const MAX_YAML_LENGTH = 1 << 19; // characters
export const MAX_YAML_DEPTH = 64; // collections inside one another

const position = (lines: LineCounter, offset: number) => {
  const { line, col } = lines.linePos(offset);
  return `at line ${line}, column ${col}`;
};

const COLLECTIONS = new Set(['block-map', 'block-seq', 'flow-collection']);

// The library's syntax-tree builder, stopped at the first collection nested too deep. Its
// stack holds the document, every collection open in it, whatever the text's style
// (brackets, indentation, or the builder's own repairs of broken text), and the node being
// read.
class BoundedParser extends Parser {
  constructor(private readonly lines: LineCounter) {
    super(lines.addNewLine);
  }

  override *next(source: string): Generator<CST.Token, void> {
    const start = this.offset;
    yield* super.next(source);
    // Counted only near the bound: below it, the stack's length says enough.
    if (this.stack.length > MAX_YAML_DEPTH && this.depth() > MAX_YAML_DEPTH) {
      throw new Error(
        `The text is nested more than ${MAX_YAML_DEPTH} levels deep ${position(this.lines, start)}`,
      );
    }
  }

  // The collections open, or more than the bound when the stack holds too much else.
  private depth(): number {
    if (this.stack.length > 2 * MAX_YAML_DEPTH) return this.stack.length;
    return this.stack.filter((token) => COLLECTIONS.has(token.type)).length;
  }
}

// The syntax tree of a text within the bounds; throws the bound it breaks.
function readTree(text: string, lines: LineCounter): CST.Token[] {
  if (text.length > MAX_YAML_LENGTH) {
    throw new Error(`The text is longer than ${MAX_YAML_LENGTH} characters`);
  }
  return Array.from(new BoundedParser(lines).parse(text));
}

// The document built from the tree as the library's parseDocument builds it, each error
// ending with its position. Unknown tags are read as if untagged; their warnings are not
// errors.
function buildDocument(tree: CST.Token[], text: string, lines: LineCounter): Document.Parsed {
  let doc: Document.Parsed | undefined;
  for (const next of new Composer({ logLevel: 'error' }).compose(tree, true, text.length)) {
    if (doc) {
      const [start, end] = next.range;
      doc.errors.push(
        new YAMLParseError(
          [start, end],
          'MULTIPLE_DOCS',
          'Source contains multiple documents; please use YAML.parseAllDocuments()',
        ),
      );
      break;
    }
    doc = next;
  }
  // The composer always gives one document when told to (the second argument).
  for (const error of doc!.errors) {
    if (error.pos[0] !== -1) error.message += ` ${position(lines, error.pos[0])}`;
  }
  return doc!;
}

// The value of a YAML text as plain data (mappings as objects, sequences as arrays); throws
// the first error.
export function readYaml(text: string): unknown {
  return readYamlDocument(text).toJS();
}

// The parsed document of a YAML text, for readers that need the source of its keys; throws
// the first error: a bound the text breaks, else the reader's. `build` makes the document
// from the syntax tree (tests watch it).
export function readYamlDocument(text: string, build = buildDocument): Document.Parsed {
  const lines = new LineCounter();
  const doc = build(readTree(text, lines), text, lines);
  const error = doc.errors[0];
  if (error) throw error;
  return doc;
}

// `value` as a YAML document in block style.
export function writeYaml(value: unknown): string {
  return stringify(value);
}
