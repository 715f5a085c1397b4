// The YAML reader and writer behind the page's text formats (macros, profiles): block style
// on output, any style on input, and error texts without the library's source excerpt.
import { parseDocument, stringify, type Document } from 'yaml';

// The first line of a reader or writer error ("... at line 2, column 1"): the library adds
// an excerpt of the source below it, which does not fit in a notification.
export function yamlErrorText(reason: unknown): string {
  const text = reason instanceof Error ? reason.message : String(reason);
  const first = text.split('\n', 1)[0] ?? '';
  return first.replace(/:\s*$/, '');
}

// The value of a YAML text as plain data (mappings as objects, sequences as arrays); throws
// the reader's error.
export function readYaml(text: string): unknown {
  return readYamlDocument(text).toJS();
}

// The parsed document of a YAML text, for readers that need the source of its keys; throws
// the reader's first error.
export function readYamlDocument(text: string): Document.Parsed {
  // Unknown tags are read as if untagged; their warnings are not errors.
  const doc = parseDocument(text, { logLevel: 'error' });
  const error = doc.errors[0];
  if (error) throw error;
  return doc;
}

// `value` as a YAML document in block style.
export function writeYaml(value: unknown): string {
  return stringify(value);
}
