// The page's copies of the backend records (same JSON keys as the backend sends them)
// and their decoders.

export interface DeviceSummary {
  path: string;
  vendorId: number;
  productId: number;
  productName: string;
  manufacturer: string | null;
  serial: string | null;
  interfaceNumber: number | null;
  supportedName: string;
  probeGroup: string;
}

export interface BasicSettings {
  profile: string;
  scrollMode: string;
  scrollAcceleration: boolean;
  scrollSmartReel: boolean;
  pollingRateMs: number;
  dpiXy: [number, number];
  dpiStages: [number, number][];
  activeDpiStage: number;
}

export interface DeviceState {
  device: DeviceSummary;
  serial: string;
  firmware: string;
  profiles: string[];
  basic: BasicSettings;
}

// A decoder turns an unknown JSON value into a record or throws a DecodeError naming the
// offending path.
export type Decoder<T> = (value: unknown, path?: string) => T;

export class DecodeError extends Error {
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

export function decodeNullable<T>(inner: Decoder<T>): Decoder<T | null> {
  return (value, path = '') => (value === null || value === undefined ? null : inner(value, path));
}

export function decodeList<T>(inner: Decoder<T>): Decoder<T[]> {
  return (value, path = '') => {
    if (!Array.isArray(value)) throw new DecodeError(`Expected a list at ${where(path)}`);
    return value.map((item, i) => inner(item, `${path}[${i}]`));
  };
}

function decodePair(inner: Decoder<number>): Decoder<[number, number]> {
  return (value, path = '') => {
    if (!Array.isArray(value) || value.length !== 2) {
      throw new DecodeError(`Expected a pair at ${where(path)}`);
    }
    return [inner(value[0], `${path}[0]`), inner(value[1], `${path}[1]`)];
  };
}

// Reads the listed keys of an object with their decoders; other keys are ignored.
export function decodeRecord<T>(fields: { [K in keyof T]: Decoder<T[K]> }): Decoder<T> {
  return (value, path = '') => {
    if (!isObject(value)) throw new DecodeError(`Expected an object at ${where(path)}`);
    const out = {} as T;
    for (const key of Object.keys(fields) as (keyof T & string)[]) {
      out[key] = fields[key](value[key], path === '' ? key : `${path}.${key}`);
    }
    return out;
  };
}

const u8 = decodeUint(0xff);
const u16 = decodeUint(0xffff);

export const decodeDeviceSummary = decodeRecord<DeviceSummary>({
  path: decodeString,
  vendorId: u16,
  productId: u16,
  productName: decodeString,
  manufacturer: decodeNullable(decodeString),
  serial: decodeNullable(decodeString),
  interfaceNumber: decodeNullable(u8),
  supportedName: decodeString,
  probeGroup: decodeString,
});

export const decodeDeviceList = decodeList(decodeDeviceSummary);

export const decodeBasicSettings = decodeRecord<BasicSettings>({
  profile: decodeString,
  scrollMode: decodeString,
  scrollAcceleration: decodeBool,
  scrollSmartReel: decodeBool,
  pollingRateMs: u8,
  dpiXy: decodePair(u16),
  dpiStages: decodeList(decodePair(u16)),
  activeDpiStage: u8,
});

export const decodeDeviceState = decodeRecord<DeviceState>({
  device: decodeDeviceSummary,
  serial: decodeString,
  firmware: decodeString,
  profiles: decodeList(decodeString),
  basic: decodeBasicSettings,
});
