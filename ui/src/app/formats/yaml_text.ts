// SPDX-License-Identifier: GPL-3.0-or-later
// The YAML reader and writer behind the page's text formats (macros, profiles): block style
// on output, any style on input, and error texts without the library's source excerpt.
// No text can hold the page: its length is checked first, and its nesting as it is read.
import {
  Composer,
  isAlias,
  isMap,
  isPair,
  isScalar,
  isSeq,
  LineCounter,
  Parser,
  stringify,
  visit as visitNodes,
  YAMLParseError,
  type Alias,
  type CST,
  type Document,
  type ToJSOptions,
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
// The values a text may stand for, and the characters of text they hold, each alias counted
// as what it repeats: a few hundred bytes of aliases of aliases stand for billions of values,
// or of copies of one long text, which the page would spell out as soon as it sends the
// value on. A text without aliases never comes near either (every value takes at least one
// character of it, and its text is in it).
export const MAX_YAML_VALUES = MAX_YAML_LENGTH;
export const MAX_YAML_CHARACTERS = MAX_YAML_LENGTH;

// The aliases a text may hold. The library finds what each alias names by going through
// every anchor and alias before it, so making data of a text costs time that grows with the
// square of its aliases: 30 000 of them hold the page for seconds. A thousand take a few
// milliseconds, and no hand-written profile or macro text comes near.
export const MAX_YAML_ALIASES = 1000;

// How a counted document becomes plain data. The library's own guard (`maxAliasCount`, 100
// by default) counts the uses of each anchor, not what they stand for or how many aliases
// there are: it refuses a list of a hundred aliases of one number, yet lets 99 aliases of a
// 20 000-item list (two million values) through, and 99 uses each of 300 anchors (30 000
// aliases). The bounds above hold instead, so the library's guard is left off.
export const TO_JS_OPTIONS: ToJSOptions = { maxAliasCount: -1 };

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

// Counts the values the document stands for, following each alias to what it repeats, and
// throws once there are more than the bound or they nest deeper than the bound. Each count
// is one step, so the walk ends long before a text of aliases of aliases is spelled out,
// and an alias inside what it names goes no deeper than the bound.
function countValues(doc: Document.Parsed, lines: LineCounter): void {
  // What each alias names: the last node before it with that anchor, as the library reads
  // it, found in one pass in the text's order.
  const named = new Map<string, unknown>();
  const targets = new Map<Alias, unknown>();
  visitNodes(doc, {
    Node: (_key, node) => {
      if (isAlias(node)) {
        if (targets.size >= MAX_YAML_ALIASES) {
          const at = node.range?.[0];
          throw new Error(
            `The text holds more than ${MAX_YAML_ALIASES} aliases${at === undefined ? '' : ` ${position(lines, at)}`}`,
          );
        }
        targets.set(node, named.get(node.source));
      } else if (node.anchor) {
        named.set(node.anchor, node);
      }
    },
  });
  let values = 0;
  let characters = 0; // of the scalars and keys
  const visit = (node: unknown, depth: number, at: number | undefined): void => {
    if (isAlias(node)) {
      // Where the text is repeated is where the reader should look.
      visit(targets.get(node), depth, at ?? node.range?.[0]);
      return;
    }
    const where = at ?? (node as { range?: [number] } | null)?.range?.[0];
    const place = where === undefined ? '' : ` ${position(lines, where)}`;
    values += 1;
    if (isScalar(node)) {
      characters += typeof node.value === 'string' ? node.value.length : (node.source?.length ?? 0);
    }
    const over =
      values > MAX_YAML_VALUES
        ? `${MAX_YAML_VALUES} values`
        : characters > MAX_YAML_CHARACTERS
          ? `${MAX_YAML_CHARACTERS} characters of text`
          : null;
    if (over) {
      throw new Error(
        `The text stands for more than ${over} (each alias counted as what it repeats)${place}`,
      );
    }
    if (!isMap(node) && !isSeq(node)) return;
    if (depth >= MAX_YAML_DEPTH) {
      throw new Error(`The text is nested more than ${MAX_YAML_DEPTH} levels deep${place}`);
    }
    for (const item of node.items) {
      if (isPair(item)) {
        visit(item.key, depth + 1, at);
        visit(item.value, depth + 1, at);
      } else {
        visit(item, depth + 1, at);
      }
    }
  };
  visit(doc.contents, 0, undefined);
}

// The value of a YAML text as plain data (mappings as objects, sequences as arrays); throws
// the first error.
export function readYaml(text: string): unknown {
  return readYamlDocument(text).toJS(TO_JS_OPTIONS);
}

// The parsed document of a YAML text, for readers that need the source of its keys (turn
// its nodes into data with TO_JS_OPTIONS); throws the first error: a bound the text breaks,
// else the reader's. `build` makes the document from the syntax tree (tests watch it).
export function readYamlDocument(text: string, build = buildDocument): Document.Parsed {
  const lines = new LineCounter();
  const doc = build(readTree(text, lines), text, lines);
  const error = doc.errors[0];
  if (error) throw error;
  countValues(doc, lines);
  return doc;
}

// `value` as a YAML document in block style.
export function writeYaml(value: unknown): string {
  return stringify(value);
}
