export function App() {
  return <main>Lumera</main>;
}
