/** Stand-in screen until the application root arrives. */
export function Placeholder() {
  return (
    <main style={{ color: "#e8e8e8", fontFamily: "system-ui, sans-serif", padding: 32 }}>
      <h1>Sagewell Client</h1>
      <p>Strategic analysis client. The interface is being built.</p>
    </main>
  );
}
