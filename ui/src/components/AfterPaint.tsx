import { type ReactNode, startTransition, useEffect, useState } from "react";

// Draws `children` only once the frame that mounted it has been painted, holding their place
// with an empty box of `height` until then. A chart costs far more to draw than the rows and
// counters around it: this way the screen's data shows first, and the chart follows in a
// render that gives way to the user's input.
export function AfterPaint({ height, children }: { height: number | string; children: ReactNode }) {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A frame's callbacks run before its paint; a task queued from there runs after it.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => startTransition(() => setPainted(true)), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);
  return painted ? children : <div style={{ height }} />;
}
