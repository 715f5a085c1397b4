// Decoders: each turns an unknown JSON value into a typed value or throws a DecodeError
// naming the offending path. The records' decoders are built from these.

// Any JSON value.
export type JsonValue =
  null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export type Decoder<T> = (value: unknown, path?: string) => T;

class DecodeError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'DecodeError';
  }
}

function where(path: string): string {
  return path === '' ? 'the result' : `'${path}'`;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export const decodeString: Decoder<string> = (value, path = '') => {
  if (typeof value !== 'string') throw new DecodeError(`Expected text at ${where(path)}`);
  return value;
};

export const decodeBool: Decoder<boolean> = (value, path = '') => {
  if (typeof value !== 'boolean') throw new DecodeError(`Expected true or false at ${where(path)}`);
  return value;
};

export function decodeUint(max: number): Decoder<number> {
  return (value, path = '') => {
    if (typeof value !== 'number' || !Number.isInteger(value) || value < 0 || value > max) {
      throw new DecodeError(`Expected an integer 0-${max} at ${where(path)}`);
    }
    return value;
  };
}

// null (or a missing key) becomes null.
export function decodeNullable<T>(inner: Decoder<T>): Decoder<T | null> {
  return (value, path = '') => (value === null || value === undefined ? null : inner(value, path));
}

// null (or a missing key) becomes an absent field.
export function decodeOptional<T>(inner: Decoder<T>): Decoder<T | undefined> {
  return (value, path = '') =>
    value === null || value === undefined ? undefined : inner(value, path);
}

export function decodeList<T>(inner: Decoder<T>): Decoder<T[]> {
  return (value, path = '') => {
    if (!Array.isArray(value)) throw new DecodeError(`Expected a list at ${where(path)}`);
    return value.map((item, i) => inner(item, `${path}[${i}]`));
  };
}

// A list of exactly `size` numbers, such as a DPI pair or a colour.
export function decodeFixed<T extends number[]>(size: number, inner: Decoder<number>): Decoder<T> {
  return (value, path = '') => {
    if (!Array.isArray(value) || value.length !== size) {
      throw new DecodeError(`Expected a list of ${size} numbers at ${where(path)}`);
    }
    return value.map((item, i) => inner(item, `${path}[${i}]`)) as T;
  };
}

export const decodeJson: Decoder<JsonValue> = (value, path = '') => {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (Array.isArray(value)) return value.map((item, i) => decodeJson(item, `${path}[${i}]`));
  if (isObject(value)) {
    const out: { [key: string]: JsonValue } = {};
    for (const [key, item] of Object.entries(value)) {
      out[key] = decodeJson(item, path === '' ? key : `${path}.${key}`);
    }
    return out;
  }
  throw new DecodeError(`Expected a JSON value at ${where(path)}`);
};

export const decodeNull: Decoder<null> = (value, path = '') => {
  if (value !== null && value !== undefined)
    throw new DecodeError(`Expected null at ${where(path)}`);
  return null;
};

// Reads the listed keys of an object with their decoders; other keys are ignored, and a
// field that decodes to undefined is left out.
export function decodeRecord<T>(fields: { [K in keyof T]-?: Decoder<T[K]> }): Decoder<T> {
  return (value, path = '') => {
    if (!isObject(value)) throw new DecodeError(`Expected an object at ${where(path)}`);
    const out: Partial<T> = {};
    for (const key of Object.keys(fields) as (keyof T & string)[]) {
      const field = fields[key](value[key], path === '' ? key : `${path}.${key}`);
      if (field !== undefined) out[key] = field;
    }
    return out as T;
  };
}

export const u8 = decodeUint(0xff);
export const u16 = decodeUint(0xffff);
export const u32 = decodeUint(0xffffffff);
