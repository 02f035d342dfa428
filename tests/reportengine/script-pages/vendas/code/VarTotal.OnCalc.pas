procedure VarTotalOnCalc(var Value: Variant);
begin
  Value := Value + VarComissao.Value;
end;
