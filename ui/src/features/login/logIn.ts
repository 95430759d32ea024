import { z } from "zod";

import { commands } from "@/api/commands";
import { postLogin } from "@/api/onlinePlatform";
import { seedDefaultTests } from "@/catalogueSeed/seed";

// Only a non-empty text token counts as a sign-in: anything else is a failed login, and then
// nothing is stored and nothing is seeded.
const loginReply = z.object({ token: z.string().min(1) });

// Signs in against the platform, stores the session token and sends the default catalogue.
// Any failed step fails the whole; the caller reports it. A token stored before a failed seed
// stays stored.
export async function logIn(username: string, password: string): Promise<void> {
  const reply = loginReply.safeParse(await postLogin(username, password));
  if (!reply.success) throw new Error("the platform's answer holds no session token");
  await commands.setToken(reply.data.token);
  await seedDefaultTests();
}
