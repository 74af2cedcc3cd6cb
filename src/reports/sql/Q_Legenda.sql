SELECT SUM(T.QUANTIDADE_TRASEIRO) QUANTIDADE_TRASEIRO,
       SUM(T.QUANTIDADE_DIANTEIRO) QUANTIDADE_DIANTEIRO,
       SUM(T.QUANTIDADE_PA) QUANTIDADE_PA,
       SUM(T.PESO_TRASEIRO) PESO_TRASEIRO,
       SUM(T.PESO_DIANTEIRO) PESO_DIANTEIRO,
       SUM(T.PESO_PA) PESO_PA,
       T.PESO_CLASSIFICACAO,
       T.QUANTIDADE_CLASSIFICACAO,
       T.CLASSIFICACAO_RASTREABILIDADE,
       T.DESCRICAO_DESTINO
  FROM (SELECT DECODE(TMP.REFERENCIA_RASTREABILIDADE ,1, TMP.QUANTIDADE_REFERENCIA,0) QUANTIDADE_TRASEIRO,
               DECODE(TMP.REFERENCIA_RASTREABILIDADE ,3, TMP.QUANTIDADE_REFERENCIA,0) QUANTIDADE_DIANTEIRO,
               DECODE(TMP.REFERENCIA_RASTREABILIDADE ,2, TMP.QUANTIDADE_REFERENCIA,0) QUANTIDADE_PA,
               DECODE(TMP.REFERENCIA_RASTREABILIDADE ,1, TMP.PESO_REFERENCIA,0) PESO_TRASEIRO,
               DECODE(TMP.REFERENCIA_RASTREABILIDADE ,3, TMP.PESO_REFERENCIA,0) PESO_DIANTEIRO,
               DECODE(TMP.REFERENCIA_RASTREABILIDADE ,2, TMP.PESO_REFERENCIA,0) PESO_PA,
               TMP.QUANTIDADE_CLASSIFICACAO,
               TMP.PESO_CLASSIFICACAO,
               TMP.QUANTIDADE_REFERENCIA,
               TMP.PESO_REFERENCIA,
               TMP.CLASSIFICACAO_RASTREABILIDADE,
               TMP.DESCRICAO_DESTINO
          FROM (SELECT SUM(G.QUANTIDADE_CLASSIFICACAO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO) QUANTIDADE_CLASSIFICACAO,
                       SUM(G.PESO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO) PESO_CLASSIFICACAO,
                       SUM(G.QUANTIDADE_REFERENCIA) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO,G.CHAVE_REFERENCIA) QUANTIDADE_REFERENCIA,
                       SUM(G.PESO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO,G.CHAVE_REFERENCIA) PESO_REFERENCIA,
                       G.CLASSIFICACAO_RASTREABILIDADE,
                       G.DESCRICAO_DESTINO,
                       G.REFERENCIA_RASTREABILIDADE
                  FROM (SELECT DA.CLASSIFICACAO_RASTREABILIDADE,
                       DA.DESCRICAO,
                       DA.SIGLA||' - '||DA.DESCRICAO DESCRICAO_DESTINO,
                       F.REFERENCIA_RASTREABILIDADE CHAVE_REFERENCIA,
                       F.REFERENCIA_RASTREABILIDADE REFERENCIA_RASTREABILIDADE,
                       COUNT(R.SEQUENCIA_ABATE) QUANTIDADE_CLASSIFICACAO,
                       COUNT(R.SEQUENCIA_ABATE) QUANTIDADE_REFERENCIA,
                       SUM(PD.PESO) PESO
                  FROM TALVA_PEC.DIA,
                       TALVA_MAT.CAMARA CA,
                       TALVA_MAT.ENDERECO_ALMOXARIFADO EA,
                       TALVA_PCP.LINHA_PRODUCAO LP,
                       TALVA_FIS.EMPRESA EMP,
                       TALVA_PCP.LINHA_PRODUCAO LP2,
                       TALVA_PCP.TABELA_PCP PCP,
                       TALVA_PCP.ORDEM_PRODUCAO OP,
                       TALVA_PCP.FAMILIA F,
                       TALVA_PEC.DESTINO_ABATE DA,
                       TALVA_PCP.QUARTEIO Q,
                       TALVA_PEC.LOTE_ABATE L,
                       TALVA_PEC.CARCACA_PESAGEM C,
                       TALVA_PEC.PESAGEM_DESOSSA PD,
                       TALVA_PEC.REGISTRO_ABATE R,
                       TALVA_PEC.PARAMETROS PR,
                       TALVA_PCP.LOTE_ENTRADA LE
                 WHERE DIA.ID_DIA(+) = R.ID_DIA
                   AND EA.ID_CAMARA = CA.ID_CAMARA(+)
                   AND LP.CODIGO_EMPRESA = EMP.CODIGO_EMPRESA
                   AND R.CODIGO_EMPRESA = EMP.CODIGO_EMPRESA
                   AND PCP.ID_LINHA_PRODUCAO = LP2.ID_LINHA_PRODUCAO
                   AND OP.ID_TABELA_PCP = PCP.ID_TABELA_PCP
                   AND PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO
                   AND PCP.ID_FAMILIA = F.ID_FAMILIA
                   AND PD.ID_REGISTRO_ABATE = Q.ID_REGISTRO_ABATE
                   AND PD.ID_LOTE_ENTRADA = Q.ID_LOTE_ENTRADA
                   AND PD.ID_LOTE_ENTRADA = LE.ID_LOTE_ENTRADA
                   AND R.ID_LOTE_ABATE = L.ID_LOTE_ABATE
                   AND R.ID_CARCACA_PESAGEM = C.ID_CARCACA_PESAGEM
                   AND PR.CODIGO_EMPRESA = R.CODIGO_EMPRESA
                   AND R.ID_REGISTRO_ABATE = PD.ID_REGISTRO_ABATE
                   AND LP.ID_LINHA_PRODUCAO = PCP.ID_LINHA_PRODUCAO
                   AND LP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO
                   AND (((:filtrar_data_abate = 1) and (R.DATA_ABATE BETWEEN :DATA_ABATE AND :DATA_ABATE_FINAL + 0.99999)) or (:filtrar_data_abate = 0))
                   AND (((:filtrar_data_desossa = 1) and (PD.DATA_MOVIMENTO BETWEEN :DATA_INICIAL AND :DATA_FINAL)) or (:filtrar_data_desossa = 0))
                   AND NVL(DECODE(NVL(PR.UTILIZA_DESCLASSIFICACAO_BANDA, 0), 1, DECODE(Q.BANDA, 1, R.ID_ENDERECO_ALMOXARIFADO , R.ID_ENDERECO_ALMOXARIFADO_B), NVL(R.ID_ENDERECO_ALMOXARIFADO,Q.ID_ENDERECO_ALMOXARIFADO ) ), R.ID_ENDERECO_ALMOXARIFADO) = EA.ID_ENDERECO_ALMOXARIFADO
                   AND NVL(LE.PROCEDENCIA,NVL(DECODE(NVL(PR.UTILIZA_DESCLASSIFICACAO_BANDA, 0), 1, DECODE(Q.BANDA, 1, R.PROCEDENCIA_FINAL, R.PROCEDENCIA_FINAL_B), R.PROCEDENCIA_FINAL), L.ID_DESTINO_ABATE) ) = DA.ID_DESTINO_ABATE
                   AND F.REFERENCIA_RASTREABILIDADE = DECODE(:REFERENCIA_RASTREABILIDADE ,0,F.REFERENCIA_RASTREABILIDADE, :REFERENCIA_RASTREABILIDADE)
                   AND DA.ID_DESTINO_ABATE = DECODE(:ID_DESTINO_ABATE, 0, DA.ID_DESTINO_ABATE, :ID_DESTINO_ABATE)
                   AND ( (:IMPRIME_CARCACA_SEQUESTRO = 1 )
                        OR (:IMPRIME_CARCACA_SEQUESTRO = 0 AND NVL(CA.TIPO_CAMARA,'X') <> 'S') )
                   AND (((:FILTRAROP = 1) AND
                         (OP.ID_TABELA_PCP IN (SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1))) OR
                         (:FILTRAROP = 0))
                 GROUP BY DA.CLASSIFICACAO_RASTREABILIDADE,
                          DA.DESCRICAO,
                          DA.SIGLA||' - '||DA.DESCRICAO,
                          F.REFERENCIA_RASTREABILIDADE
                       ) G
                UNION ALL
                SELECT SUM(G.QUANTIDADE_CLASSIFICACAO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO) QUANTIDADE_CLASSIFICACAO,
                       SUM(G.PESO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO) PESO_CLASSIFICACAO,
                       SUM(G.QUANTIDADE_REFERENCIA) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO,G.CHAVE_REFERENCIA) QUANTIDADE_REFERENCIA,
                       SUM(G.PESO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO,G.CHAVE_REFERENCIA) PESO_REFERENCIA,
                       G.CLASSIFICACAO_RASTREABILIDADE,
                       G.DESCRICAO_DESTINO,
                       G.REFERENCIA_RASTREABILIDADE
                  FROM (SELECT DA.CLASSIFICACAO_RASTREABILIDADE,
                       DA.DESCRICAO,
                       DA.SIGLA||' - '||DA.DESCRICAO DESCRICAO_DESTINO,
                       F.REFERENCIA_RASTREABILIDADE CHAVE_REFERENCIA,
                       F.REFERENCIA_RASTREABILIDADE REFERENCIA_RASTREABILIDADE,
                       COUNT(R.SEQUENCIA_ABATE) QUANTIDADE_CLASSIFICACAO,
                       COUNT(R.SEQUENCIA_ABATE) QUANTIDADE_REFERENCIA,
                       SUM(PD.PESO) PESO
                  FROM TALVA_PEC.DIA,
                       TALVA_MAT.CAMARA CA,
                       TALVA_MAT.ENDERECO_ALMOXARIFADO EA,
                       TALVA_PCP.LINHA_PRODUCAO LP,
                       TALVA_FIS.EMPRESA EMP,
                       TALVA_PCP.LINHA_PRODUCAO LP2,
                       TALVA_PCP.TABELA_PCP PCP,
                       TALVA_PCP.ORDEM_PRODUCAO OP,
                       TALVA_PCP.FAMILIA F,
                       TALVA_PEC.DESTINO_ABATE DA,
                       TALVA_PEC.LOTE_ABATE L,
                       TALVA_PEC.CARCACA_PESAGEM C,
                       TALVA_PEC.PESAGEM_DESOSSA PD,
                       TALVA_PEC.REGISTRO_ABATE R,
                       TALVA_PEC.PARAMETROS PR,
                       TALVA_PCP.LOTE_ENTRADA LE
                 WHERE DIA.ID_DIA(+) = R.ID_DIA
                   AND EA.ID_CAMARA = CA.ID_CAMARA(+)
                   AND LP.CODIGO_EMPRESA = EMP.CODIGO_EMPRESA
                   AND R.CODIGO_EMPRESA = EMP.CODIGO_EMPRESA
                   AND PCP.ID_LINHA_PRODUCAO = LP2.ID_LINHA_PRODUCAO
                   AND OP.ID_TABELA_PCP = PCP.ID_TABELA_PCP
                   AND PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO
                   AND PCP.ID_FAMILIA = F.ID_FAMILIA
                   AND PD.ID_LOTE_ENTRADA = LE.ID_LOTE_ENTRADA
                   AND R.ID_LOTE_ABATE = L.ID_LOTE_ABATE
                   AND R.ID_CARCACA_PESAGEM = C.ID_CARCACA_PESAGEM
                   AND PR.CODIGO_EMPRESA = R.CODIGO_EMPRESA
                   AND R.ID_REGISTRO_ABATE = PD.ID_REGISTRO_ABATE
                   AND LP.ID_LINHA_PRODUCAO = PCP.ID_LINHA_PRODUCAO
                   AND LP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO
                   AND (((:filtrar_data_abate = 1) and (R.DATA_ABATE BETWEEN :DATA_ABATE AND :DATA_ABATE_FINAL + 0.99999)) or (:filtrar_data_abate = 0))
                   AND (((:filtrar_data_desossa = 1) and (PD.DATA_MOVIMENTO BETWEEN :DATA_INICIAL AND :DATA_FINAL)) or (:filtrar_data_desossa = 0))
                   AND NVL(DECODE(NVL(PR.UTILIZA_DESCLASSIFICACAO_BANDA, 0), 1, DECODE(PD.BANDA, 1, R.ID_ENDERECO_ALMOXARIFADO , R.ID_ENDERECO_ALMOXARIFADO_B), R.ID_ENDERECO_ALMOXARIFADO), NVL(R.ID_ENDERECO_ALMOXARIFADO,PD.ID_ENDERECO_ALMOXARIFADO ) ) = EA.ID_ENDERECO_ALMOXARIFADO
                   AND NVL(LE.PROCEDENCIA,NVL(DECODE(NVL(PR.UTILIZA_DESCLASSIFICACAO_BANDA, 0), 1, DECODE(PD.BANDA, 1, R.PROCEDENCIA_FINAL, R.PROCEDENCIA_FINAL_B), R.PROCEDENCIA_FINAL), L.ID_DESTINO_ABATE) ) = DA.ID_DESTINO_ABATE
                   AND F.REFERENCIA_RASTREABILIDADE = DECODE(:REFERENCIA_RASTREABILIDADE ,0,F.REFERENCIA_RASTREABILIDADE, :REFERENCIA_RASTREABILIDADE)
                   AND DA.ID_DESTINO_ABATE = DECODE(:ID_DESTINO_ABATE, 0, DA.ID_DESTINO_ABATE, :ID_DESTINO_ABATE)
                   AND ( (:IMPRIME_CARCACA_SEQUESTRO = 1 )
                        OR (:IMPRIME_CARCACA_SEQUESTRO = 0 AND NVL(CA.TIPO_CAMARA,'X') <> 'S') )
                   AND (((:FILTRAROP = 1) AND
                         (OP.ID_TABELA_PCP IN (SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1))) OR
                         (:FILTRAROP = 0))
                   AND NOT EXISTS (SELECT 1 FROM TALVA_PCP.QUARTEIO Q
                                    WHERE PD.ID_REGISTRO_ABATE = Q.ID_REGISTRO_ABATE
                                      AND PD.ID_LOTE_ENTRADA = Q.ID_LOTE_ENTRADA)
                 GROUP BY DA.CLASSIFICACAO_RASTREABILIDADE,
                          DA.DESCRICAO,
                          DA.SIGLA||' - '||DA.DESCRICAO,
                          F.REFERENCIA_RASTREABILIDADE
                       ) G
                UNION ALL
                SELECT SUM(G.QUANTIDADE_CLASSIFICACAO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO) QUANTIDADE_CLASSIFICACAO,
                       SUM(G.PESO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO) PESO_CLASSIFICACAO,
                       SUM(G.QUANTIDADE_REFERENCIA) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO,G.CHAVE_REFERENCIA) QUANTIDADE_REFERENCIA,
                       SUM(G.PESO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO,G.CHAVE_REFERENCIA) PESO_REFERENCIA,
                       G.CLASSIFICACAO_RASTREABILIDADE,
                       G.DESCRICAO_DESTINO,
                       G.REFERENCIA_RASTREABILIDADE
                  FROM (SELECT DA.CLASSIFICACAO_RASTREABILIDADE,
                       DA.DESCRICAO,
                       DA.SIGLA||' - '||DA.DESCRICAO DESCRICAO_DESTINO,
                       decode(pr.tipo_peca,4,1,pr.tipo_peca) CHAVE_REFERENCIA,
                       NVL(decode(pr.tipo_peca,4,1,pr.tipo_peca), 1) REFERENCIA_RASTREABILIDADE,
                       COUNT(LE.ID_LOTE_ENTRADA) QUANTIDADE_CLASSIFICACAO,
                       COUNT(nvl(rir.SEQUENCIA_ABATE,1)) QUANTIDADE_REFERENCIA,
                       SUM(PD.PESO) PESO
                  FROM talva_pcp.recepcao_item_rastreado rir,
                       talva_ven.item_recepcao_produto ir,
                       talva_ven.recepcao_produto r,
                       talva_ven.entidade e,
                       talva_pcp.lote_entrada le,
                       talva_pcp.quarteio q,
                       talva_pec.pesagem_desossa pd,
                       talva_pcp.ordem_producao op,
                       talva_pcp.tabela_pcp t,
                       talva_pcp.linha_producao lp,
                       talva_pec.destino_abate da,
                       talva_ven.produto pr,
                       talva_fis.empresa emp,
                       talva_mat.endereco_almoxarifado ea,
                       talva_mat.camara ca
                 WHERE rir.id_recepcao_item_rastreado(+) = ir.id_recepcao_item_rastreado
                   AND ir.id_recepcao_produto = r.id_recepcao_produto
                   AND r.id_entidade = e.id_entidade
                   AND le.id_item_recepcao_produto = ir.id_item_recepcao_produto
                   AND q.id_lote_entrada = le.id_lote_entrada
                   AND pd.id_lote_entrada = le.id_lote_entrada
                   AND da.id_destino_abate = r.id_destino_abate
                   AND pr.sequencial_produto = le.sequencial_produto
                   AND op.id_ordem_producao = pd.id_ordem_producao
                   AND op.id_tabela_pcp = t.id_tabela_pcp
                   AND lp.codigo_empresa = emp.codigo_empresa
                   AND t.id_linha_producao = lp.id_linha_producao
                   AND ea.id_endereco_almoxarifado(+) = le.id_endereco_almoxarifado
                   AND ca.id_camara(+) = ea.id_camara
                   AND LP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO
                   AND DA.ID_DESTINO_ABATE = DECODE(:ID_DESTINO_ABATE, 0, DA.ID_DESTINO_ABATE, :ID_DESTINO_ABATE)
                   AND (((:FILTRAROP = 1) AND
                         (OP.ID_TABELA_PCP IN (SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1))) OR
                         (:FILTRAROP = 0))
                   AND (((:filtrar_data_desossa = 1) and (PD.DATA_MOVIMENTO BETWEEN :DATA_INICIAL AND :DATA_FINAL)) or (:filtrar_data_desossa = 0))
                   AND (((:filtrar_data_abate = 1) and (LE.DATA_ABATE BETWEEN :DATA_ABATE AND :DATA_ABATE_FINAL + 0.99999)) or (:filtrar_data_abate = 0))
                   AND nvl(decode(pr.tipo_peca,4,1,pr.tipo_peca),1)  = DECODE(:REFERENCIA_RASTREABILIDADE ,0,nvl(decode(pr.tipo_peca,4,1,pr.tipo_peca),1), :REFERENCIA_RASTREABILIDADE)
                   AND :IMPRIME_CARCACA_SEQUESTRO = 1
                 GROUP BY DA.CLASSIFICACAO_RASTREABILIDADE,
                          DA.DESCRICAO,
                          DA.SIGLA||' - '||DA.DESCRICAO,
                          decode(pr.tipo_peca,4,1,pr.tipo_peca)
                       ) G
                UNION ALL
                SELECT SUM(G.QUANTIDADE_CLASSIFICACAO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO) QUANTIDADE_CLASSIFICACAO,
                       SUM(G.PESO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO) PESO_CLASSIFICACAO,
                       SUM(G.QUANTIDADE_REFERENCIA) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO,G.CHAVE_REFERENCIA) QUANTIDADE_REFERENCIA,
                       SUM(G.PESO) OVER(PARTITION BY G.CLASSIFICACAO_RASTREABILIDADE,G.DESCRICAO,G.CHAVE_REFERENCIA) PESO_REFERENCIA,
                       G.CLASSIFICACAO_RASTREABILIDADE,
                       G.DESCRICAO_DESTINO,
                       G.REFERENCIA_RASTREABILIDADE
                  FROM (SELECT DA.CLASSIFICACAO_RASTREABILIDADE,
                       DA.DESCRICAO,
                       DA.SIGLA||' - '||DA.DESCRICAO DESCRICAO_DESTINO,
                       decode(pr.tipo_peca,4,1,pr.tipo_peca) CHAVE_REFERENCIA,
                       NVL(decode(pr.tipo_peca,4,1,pr.tipo_peca), 1) REFERENCIA_RASTREABILIDADE,
                       COUNT(LE.ID_LOTE_ENTRADA) QUANTIDADE_CLASSIFICACAO,
                       COUNT(nvl(rir.SEQUENCIA_ABATE,1)) QUANTIDADE_REFERENCIA,
                       SUM(PD.PESO) PESO
                  FROM talva_pcp.recepcao_item_rastreado rir,
                       talva_ven.item_recepcao_produto ir,
                       talva_ven.recepcao_produto r,
                       talva_ven.entidade e,
                       talva_pcp.lote_entrada le,
                       talva_pcp.quarteio q,
                       talva_pec.pesagem_desossa pd,
                       talva_pcp.ordem_producao op,
                       talva_pcp.tabela_pcp t,
                       talva_pcp.linha_producao lp,
                       talva_pec.destino_abate da,
                       talva_ven.produto pr,
                       talva_fis.empresa emp,
                       talva_mat.endereco_almoxarifado ea,
                       talva_mat.camara ca
                 WHERE rir.id_recepcao_item_rastreado(+) = ir.id_recepcao_item_rastreado
                   AND ir.id_recepcao_produto = r.id_recepcao_produto
                   AND r.id_entidade = e.id_entidade
                   AND le.id_item_recepcao_produto = ir.id_item_recepcao_produto
                   AND q.id_lote_entrada = le.id_lote_entrada
                   AND pd.id_lote_entrada = le.id_lote_entrada
                   AND da.id_destino_abate = r.id_destino_abate
                   AND pr.sequencial_produto = le.sequencial_produto
                   AND op.id_ordem_producao = pd.id_ordem_producao
                   AND op.id_tabela_pcp = t.id_tabela_pcp
                   AND lp.codigo_empresa = emp.codigo_empresa
                   AND t.id_linha_producao = lp.id_linha_producao
                   AND ea.id_endereco_almoxarifado(+) = le.id_endereco_almoxarifado
                   AND ca.id_camara(+) = ea.id_camara
                   AND LP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO
                   AND DA.ID_DESTINO_ABATE = DECODE(:ID_DESTINO_ABATE, 0, DA.ID_DESTINO_ABATE, :ID_DESTINO_ABATE)
                   AND (((:FILTRAROP = 1) AND
                         (OP.ID_TABELA_PCP IN (SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1))) OR
                         (:FILTRAROP = 0))
                   AND (((:filtrar_data_desossa = 1) and (PD.DATA_MOVIMENTO BETWEEN :DATA_INICIAL AND :DATA_FINAL)) or (:filtrar_data_desossa = 0))
                   AND (((:filtrar_data_abate = 1) and (LE.DATA_ABATE BETWEEN :DATA_ABATE AND :DATA_ABATE_FINAL + 0.99999)) or (:filtrar_data_abate = 0))
                   AND nvl(decode(pr.tipo_peca,4,1,pr.tipo_peca),1)  = DECODE(:REFERENCIA_RASTREABILIDADE ,0,nvl(decode(pr.tipo_peca,4,1,pr.tipo_peca),1), :REFERENCIA_RASTREABILIDADE)
                   AND NVL(CA.TIPO_CAMARA,'X') <> 'S'
                   AND :IMPRIME_CARCACA_SEQUESTRO = 0
                 GROUP BY DA.CLASSIFICACAO_RASTREABILIDADE,
                          DA.DESCRICAO,
                          DA.SIGLA||' - '||DA.DESCRICAO,
                          decode(pr.tipo_peca,4,1,pr.tipo_peca)
                       ) G
               ) TMP
         GROUP BY TMP.QUANTIDADE_CLASSIFICACAO,
                  TMP.PESO_CLASSIFICACAO,
                  TMP.QUANTIDADE_REFERENCIA,
                  TMP.PESO_REFERENCIA,
                  TMP.CLASSIFICACAO_RASTREABILIDADE,
                  TMP.DESCRICAO_DESTINO,
                  TMP.REFERENCIA_RASTREABILIDADE
       ) T
 GROUP BY T.DESCRICAO_DESTINO,
          T.CLASSIFICACAO_RASTREABILIDADE,
          T.PESO_CLASSIFICACAO,
          T.QUANTIDADE_CLASSIFICACAO
 ORDER BY T.DESCRICAO_DESTINO
