// The parts of the platform's profile answer the account panel shows; a member that is missing
// or not text stays absent (its skeleton stays).
export type Profile = { fullName?: string; username?: string; address?: string };

export function readProfile(body: unknown): Profile {
  if (typeof body !== "object" || body === null) return {};
  const record = body as Record<string, unknown>;
  const text = (key: string) => (typeof record[key] === "string" ? record[key] : undefined);
  return { fullName: text("fullName"), username: text("username"), address: text("address") };
}
