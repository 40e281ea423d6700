// The processes of one launched app, read from ps: other apps may run beside it on the display.
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

/**
 * Every process below the app's launcher, each as { pid, ppid, rss (kB), comm, args }, and the
 * app's own pid (the launcher's child).
 */
export async function processesOf(app) {
  const { stdout } = await run("ps", ["-eo", "pid=,ppid=,rss=,comm=,args="], { maxBuffer: 1 << 24 });
  const rows = stdout
    .trim()
    .split("\n")
    .map((line) => {
      const [pid, ppid, rss, comm, ...args] = line.trim().split(/\s+/);
      return { pid: Number(pid), ppid: Number(ppid), rss: Number(rss), comm, args: args.join(" ") };
    });
  const launcher = rows.find((row) => row.args.includes(path.join(app.dir, "launch.sh")));
  const below = new Set([launcher.pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const row of rows) if (below.has(row.ppid) && !below.has(row.pid)) (below.add(row.pid), (grew = true));
  }
  below.delete(launcher.pid);
  return {
    app: rows.find((row) => row.ppid === launcher.pid)?.pid,
    processes: rows.filter((row) => below.has(row.pid)),
  };
}

/** The kernel keeps 15 characters of a process's name: "WebKitWebProces". */
export const isWebProcess = (row) => row.comm.startsWith("WebKitWebProces");
